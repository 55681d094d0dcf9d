// Installing: the program, its desktop entry, its icons, its manual and its metadata go where a
// desktop looks for them; the manual and --help name the same options; the version, the dates
// and the releases are those of debian/changelog.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "package/shell.h"
#include "platform/harness/options.h"
#include "support/harness.h"

namespace {

using qz::test::quoted;
using qz::test::Scratch;
using qz::test::sh;

// The width and height a PNG file's header gives.
std::pair<uint32_t, uint32_t> pngsize(const std::string& path) {
  const std::string png = qz::test::readfile(path);
  // Width and height end at byte 24 of a PNG: 8 bytes of signature, 8 of chunk length and type,
  // then two 4-byte words at 16 and 20. The compare skips the signature's first byte, which is not
  // a letter. Anything else gives {0, 0}, which equals no icon size, so the caller's comparison
  // fails instead of reading past the end.
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  auto word = [&](size_t at) {
    uint32_t v = 0;
    // PNG stores its words big-endian: the bytes 0, 0, 1, 0 give 256. Without the cast a byte from
    // 0x80 up could be sign-extended and set every higher bit of v.
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  return {word(16), word(20)};
}

TEST(Install, PutsEverythingInItsUsualPlace) {
  Scratch s;
  // The prefix given here overrides the configured one, so the install writes under the scratch
  // folder and needs no rights over the system's /usr.
  const auto r = sh("cmake --install " + quoted(qz::test::buildroot()) + " --prefix " +
                    quoted(s.path("usr")));
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* file : {"usr/games/quazzles", "usr/share/applications/quazzles.desktop",
                           "usr/share/icons/hicolor/scalable/apps/quazzles.svg",
                           "usr/share/man/man6/quazzles.6",
                           "usr/share/metainfo/example.quazzles.quazzles.metainfo.xml"})
    EXPECT_TRUE(qz::test::exists(s.path(file))) << file;
  // The entry starts the installed program by its name and shows the installed icon.
  const std::string entry = qz::test::readfile(s.path("usr/share/applications/quazzles.desktop"));
  // The newlines at both ends make each a whole line: "Exec=quazzles" inside a TryExec line, or
  // followed by arguments, would not count. The group header has none in front because it may open
  // the file.
  for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nExec=quazzles\n",
                           "\nIcon=quazzles\n", "\nCategories=Game;ArcadeGame;\n"})
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  EXPECT_NE(qz::test::readfile(s.path("usr/share/icons/hicolor/scalable/apps/quazzles.svg"))
                .find("<svg"),
            std::string::npos);
  // Each PNG icon is drawn at the size of its folder.
  for (uint32_t size : {16, 32, 48, 64, 128, 256}) {
    const std::string dim = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_EQ(pngsize(s.path("usr/share/icons/hicolor/" + dim + "/apps/quazzles.png")),
              std::make_pair(size, size))
        << dim;
  }
}

// Gathers the first capture group of each match. Being a set, the result ignores order and
// repeats, so two texts can be compared by the names they hold.
std::set<std::string> options(const std::string& text, const std::regex& pattern) {
  std::set<std::string> out;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    out.insert((*it)[1].str());
  return out;
}

TEST(Install, TheManualAndHelpNameTheSameOptions) {
  std::string manual = qz::test::readfile(std::string(QZ_SOURCE_DIR) + "/data/quazzles.6");
  // The options are the tagged paragraphs of its OPTIONS section.
  const auto from = manual.find(".SH OPTIONS"), to = manual.find(".SH", from + 1);
  // This must come before the substr, which would throw on npos. The search for the next section
  // starts at from + 1 so as not to find this heading again.
  ASSERT_NE(from, std::string::npos);
  // If OPTIONS is the last section, to is npos and the count is huge; substr then stops at the end
  // of the text.
  manual = manual.substr(from, to - from);
  // The manual writes its hyphens escaped, so the names are captured as \-\-headless and the loop
  // below turns them into --headless, the form the help prints.
  const auto inmanual = options(manual, std::regex(R"(\.TP\n\.B[IR]? (\\-\\-[a-z\\-]+))"));
  std::set<std::string> wanted;
  for (const auto& o : inmanual) wanted.insert(std::regex_replace(o, std::regex(R"(\\-)"), "-"));
  const auto inhelp = options(qz::platform::usage(), std::regex(R"(\n  (--[a-z-]+))"));
  EXPECT_EQ(wanted, inhelp);
  // Two empty sets would also be equal, so two known options show that the patterns still match
  // something.
  EXPECT_EQ(inhelp.count("--record") + inhelp.count("--headless"), 2u);  // the patterns hold
}

TEST(Install, OneVersionFromTheChangelog) {
  const std::string version = qz::test::changelogversion();
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(sh(quoted(QZ_BINARY) + " --version").out, "quazzles " + version + "\n");
  const std::string data = qz::test::buildroot() + "/data/";
  const std::string manual = qz::test::readfile(data + "quazzles.6");
  // The dots of the version are escaped, 1.2.0 becoming 1\.2\.0, so that each matches only a dot.
  // regex_match must cover the whole first line, so nothing may follow the section title.
  EXPECT_TRUE(std::regex_match(manual.substr(0, manual.find('\n')),
                               std::regex(R"(\.TH QUAZZLES 6 "\d{4}-\d\d-\d\d" "Quazzles )" +
                                          std::regex_replace(version, std::regex(R"(\.)"), R"(\.)") +
                                          R"(" "Games")")))
      << manual.substr(0, manual.find('\n'));
  const std::string meta = qz::test::readfile(data + "example.quazzles.quazzles.metainfo.xml");
  // The newest release has to stand directly after the opening tag, and the closing quote keeps
  // 1.2 from matching 1.2.0.
  EXPECT_NE(meta.find("<releases>\n    <release version=\"" + version + "\""), std::string::npos);
}

// Every package the build needs, beyond the compiler and make, is a Build-Depends of the
// Debian package: a library added to the build is added to both.
TEST(Install, TheBuildDependsNameWhatTheBuildNeeds) {
  const std::string deps =
      qz::test::readfile(std::string(QZ_SOURCE_DIR) + "/tools/install-deps.sh");
  std::smatch m;
  // Captures what stands between the parentheses of the script's pkgs array; the stream below
  // splits it at spaces and newlines alike.
  ASSERT_TRUE(std::regex_search(deps, m, std::regex(R"(\npkgs=\(([^)]*)\))")));
  const std::string control =
      qz::test::readfile(std::string(QZ_SOURCE_DIR) + "/debian/control");
  const auto from = control.find("\nBuild-Depends:"), to = control.find("\n\n", from);
  ASSERT_NE(from, std::string::npos);
  // Cut at the blank line that ends the paragraph, so a name found only in a binary package's
  // Depends further down does not count.
  const std::string builddeps = control.substr(from, to - from);
  std::istringstream words(m[1].str());
  int checked = 0;
  for (std::string pkg; words >> pkg;) {
    if (pkg == "g++" || pkg == "make" || pkg == "gzip") continue;  // build-essential
    ++checked;
    // The characters around the name make it match whole: libfoo is not found in libfoo-dev, while
    // an alternative after "|" is. The inner replace puts a backslash before + and ., which the
    // pattern would otherwise read as operators.
    EXPECT_TRUE(std::regex_search(builddeps, std::regex("[ |]" + std::regex_replace(
                                                            pkg, std::regex(R"([+.])"), R"(\$&)") +
                                                        "[ ,\n]")))
        << pkg << " is not in the Build-Depends of debian/control";
  }
  // Keeps the loop from passing because the list came out empty or nearly so.
  EXPECT_GT(checked, 5);
}

// The changelog gives the manual and the AppStream metadata their version, date and releases.
TEST(Install, TheChangelogFillsTheTemplates) {
  const std::string top = "quazzles (1.2.0) unstable; urgency=medium\n\n";
  const std::string end = "\n -- A B <a@b.example>  Fri, 5 Mar 2027 10:00:00 +0000\n\n";
  const std::string old =
      "quazzles (1.0.0-2) unstable; urgency=low\n\n  * First.\n\n"
      " -- A B <a@b.example>  Sun, 20 Dec 2026 08:30:00 +0000\n";
  // What old must turn into: the revision "-2" is dropped from the version and "20 Dec 2026"
  // becomes 2026-12-20.
  const std::string release1 =
      "    <release version=\"1.0.0\" date=\"2026-12-20\">\n      <description>\n"
      "        <ul>\n          <li>First.</li>\n        </ul>\n      </description>\n"
      "    </release>";
  struct Case {
    const char* what;
    std::string changelog;
    std::string want;  // the filled template, or "!" and the error that follows the file name
  };
  // The first case has a semicolon because CMake separates list items with it and could split or
  // lose the text there. It also shows a one-digit day padded to 05 and a continued line joined
  // with one space.
  const Case cases[] = {
      {"two entries, a change on two lines, XML and a semicolon",
       top + "  * Bubbles & <aliens>;\n    faster.\n  * Quieter.\n" + end + old,
       "1.2.0 2027-03-05\n"
       "    <release version=\"1.2.0\" date=\"2027-03-05\">\n      <description>\n"
       "        <ul>\n          <li>Bubbles &amp; &lt;aliens&gt;; faster.</li>\n"
       "          <li>Quieter.</li>\n        </ul>\n      </description>\n    </release>\n" +
           release1 + "\n"},
      {"a Debian revision", old, "1.0.0 2026-12-20\n" + release1 + "\n"},
      {"an entry that never ends", top + "  * Bubbles.\n", "!: the entry of 1.2.0 has no closing line"},
      {"an entry inside another", top + "  * Bubbles.\n" + old, "!:4: an entry begins"},
      {"no date", top + "  * Bubbles.\n\n -- A B <a@b.example>\n", "!:5: no date"},
      {"no change", top + end, "!:4: no month, or no change"},
      {"no entry", "\n", "!: no entry"},
      {"something else", "hello (1.0) unstable\n", "!:1: not an entry of quazzles"},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so an output left by an earlier one cannot be taken for this
    // one's.
    Scratch s;
    const std::string changelog = s.write("changelog", c.changelog);
    const std::string in = s.write("in", "@QZ_VERSION@ @QZ_DATE@\n@QZ_RELEASES@\n");
    // The definitions come before -P because CMake requires that order for a script to see them.
    const auto r = sh("cmake -DCHANGELOG=" + quoted(changelog) + " -DTEMPLATE=" + quoted(in) +
                      " -DOUTPUT=" + quoted(s.path("out")) + " -P " +
                      quoted(std::string(QZ_SOURCE_DIR) + "/data/fill.cmake"));
    if (c.want[0] == '!') {
      EXPECT_NE(r.status, 0) << c.what;
      // CMake folds a long message over lines.
      const std::string said = std::regex_replace(r.out, std::regex(R"(\s+)"), " ");
      // The error starts with the changelog's path, so "!:5: no date" looks for that path followed
      // by ":5: no date".
      EXPECT_NE(said.find(changelog + c.want.substr(1)), std::string::npos)
          << c.what << "\n" << r.out;
      // A refused changelog must leave no output behind that a later build step could take for a
      // filled one.
      EXPECT_FALSE(qz::test::exists(s.path("out"))) << c.what;
    } else {
      ASSERT_EQ(r.status, 0) << c.what << "\n" << r.out;
      // The whole file is compared, so the order of releases, the indentation and the last newline
      // count too.
      EXPECT_EQ(qz::test::readfile(s.path("out")), c.want) << c.what;
    }
  }
}

}  // namespace
