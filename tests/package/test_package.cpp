// The Debian package: what dpkg-buildpackage made of the source, unpacked and run as a player's
// machine would run it, checked by the tools a packager and a software centre use.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "package/shell.h"
#include "support/harness.h"

#ifndef QZ_DEB
#define QZ_DEB ""  // configured without QZ_PACKAGE_TESTS: no package is built
#define QZ_CORE_DEB ""
#endif

namespace {

namespace fs = std::filesystem;
using qz::test::quoted;
using qz::test::Scratch;
using qz::test::sh;

#ifndef QZ_CORE
#define QZ_CORE ""  // a build without the libretro header: no core
#define QZ_RETRO_DRIVE ""
#endif

const std::string kDeb = QZ_DEB;
const std::string kCoreDeb = QZ_CORE_DEB;  // the libretro core's
constexpr const char* kMetainfo = "usr/share/metainfo/example.quazzles.quazzles.metainfo.xml";

// The files under a folder, by their paths relative to it.
std::set<std::string> files(const std::string& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (!e.is_directory()) out.insert(fs::relative(e.path(), root).string());
  return out;
}

// The lines of a tool's output that report an error or a warning.
std::string complaints(const std::string& out) {
  std::string found;
  const std::regex bad(R"(^[EW]: .*)", std::regex::multiline);
  for (std::sregex_iterator it(out.begin(), out.end(), bad), end; it != end; ++it)
    found += it->str() + "\n";
  return found;
}

class Package : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (kDeb.empty()) return;
    unpacked_ = std::make_unique<Scratch>();
    const auto r = sh("dpkg-deb -x " + quoted(kDeb) + " " + quoted(root()));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto c = sh("dpkg-deb -x " + quoted(kCoreDeb) + " " + quoted(coreroot()));
    ASSERT_EQ(c.status, 0) << c.out;
  }
  static void TearDownTestSuite() { unpacked_.reset(); }
  void SetUp() override {
    if (kDeb.empty()) GTEST_SKIP() << "configure with -DQZ_PACKAGE_TESTS=ON to build the package";
    ASSERT_TRUE(unpacked_);
  }
  static std::string root() { return unpacked_->path("root"); }
  static std::string coreroot() { return unpacked_->path("coreroot"); }
  static std::string field(const std::string& name, const std::string& deb = kDeb) {
    auto r = sh("dpkg-deb -f " + quoted(deb) + " " + name);
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
  }
  static std::unique_ptr<Scratch> unpacked_;
};

std::unique_ptr<Scratch> Package::unpacked_;

TEST_F(Package, TakesItsVersionAndDependsFromTheBuild) {
  EXPECT_EQ(field("Package"), "quazzles");
  EXPECT_EQ(field("Version"), qz::test::changelogversion());
  EXPECT_EQ(field("Section"), "games");
  // The runtime dependencies are those dh_shlibdeps found in the program, none by hand.
  const std::string control = qz::test::readfile(std::string(QZ_SOURCE_DIR) + "/debian/control");
  EXPECT_NE(control.find("\nDepends:\n ${shlibs:Depends},\n ${misc:Depends},\nDescription:"),
            std::string::npos);
  const std::string depends = field("Depends");
  EXPECT_TRUE(std::regex_match(depends, std::regex(R"([a-z0-9.+-]+ \(>= [^)]+\)(, [a-z0-9.+-]+ \(>= [^)]+\))*)")))
      << depends;
  for (const char* lib : {"libc6 ", "libsdl2-2.0-0 ", "libpng16-16 ", "libstdc++6 "})
    EXPECT_NE(depends.find(lib), std::string::npos) << lib << " in " << depends;
}

TEST_F(Package, RunsUnpackedWithNothingFromTheBuildTree) {
  const std::string program = root() + "/usr/games/quazzles";
  // No search path for libraries, and no trace of the tree it was built in.
  const auto dynamic = sh("readelf -d " + quoted(program));
  ASSERT_EQ(dynamic.status, 0) << dynamic.out;
  EXPECT_EQ(dynamic.out.find("RPATH"), std::string::npos) << dynamic.out;
  EXPECT_EQ(dynamic.out.find("RUNPATH"), std::string::npos) << dynamic.out;
  const std::string image = qz::test::readfile(program);
  for (const std::string& tree : {fs::path(kDeb).parent_path().string(), std::string(QZ_SOURCE_DIR)})
    EXPECT_EQ(image.find(tree), std::string::npos) << tree;

  // A short game in an empty environment, in a folder of its own: it plays the very game the
  // program of the build plays.
  Scratch s;
  const std::string keys = s.write("game.keys", "# seed 9\n0+ p\n3 space\n5 .\n7 space\n9 a\n"
                                                "40 space\n60 x\n80 ,\n90 p\n");
  const std::string args = " --headless --keys game.keys --frames 200 --screenshot ";
  const auto played = sh("cd " + quoted(s.path("")) + " && env -i PATH=/usr/bin:/bin HOME=" +
                         quoted(s.path("")) + " " + quoted(program) + args + "package.png");
  ASSERT_EQ(played.status, 0) << played.out;
  ASSERT_EQ(sh("cd " + quoted(s.path("")) + " && " + quoted(QZ_BINARY) + args + "build.png").status,
            0);
  EXPECT_EQ(qz::test::readfile(s.path("package.png")), qz::test::readfile(s.path("build.png")));
  EXPECT_EQ(sh("env -i " + quoted(program) + " --version").out,
            "quazzles " + qz::test::changelogversion() + "\n");
}

TEST_F(Package, PassesTheChecksOfPackagersAndSoftwareCentres) {
  struct Check {
    const char* what;
    std::string cmd;
    const char* shows;  // what its output must hold, or nullptr: it must print nothing
  };
  Scratch s;
  // The metadata as it would be with its screenshots published.
  const std::string shots = s.path("shots.metainfo.xml");
  const std::string source = QZ_SOURCE_DIR;
  const auto filled = sh("cmake -DCHANGELOG=" + quoted(source + "/debian/changelog") +
                         " -DTEMPLATE=" + quoted(source + "/data/quazzles.metainfo.xml.in") +
                         " -DOUTPUT=" + quoted(shots) + " -DSCREENSHOTS=" +
                         quoted(source + "/data/screenshots") +
                         " -DSCREENSHOT_URL=https://quazzles.example/screenshots -P " +
                         quoted(source + "/data/fill.cmake"));
  ASSERT_EQ(filled.status, 0) << filled.out;
  ASSERT_NE(qz::test::readfile(shots).find("/screenshots/play.png</image>"), std::string::npos);

  const std::string manual = quoted(root() + "/usr/share/man/man6/quazzles.6.gz");
  const Check checks[] = {
      {"lintian", "lintian --fail-on error,warning " + quoted(kDeb) + " " + quoted(kCoreDeb), ""},
      {"appstreamcli", "appstreamcli validate --no-net " + quoted(root() + "/" + kMetainfo),
       "Validation was successful"},
      {"appstreamcli, with screenshots", "appstreamcli validate --no-net " + quoted(shots),
       "Validation was successful"},
      {"desktop-file-validate",
       "desktop-file-validate " + quoted(root() + "/usr/share/applications/quazzles.desktop"),
       nullptr},
      {"groff", "zcat " + manual + " | groff -man -ww -z", nullptr},
      {"man", "MANWIDTH=80 man -l " + manual + " | col -b", "QUAZZLES(6)"},
  };
  for (const auto& c : checks) {
    const auto r = sh(c.cmd);
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
    EXPECT_EQ(complaints(r.out), "") << c.what << "\n" << r.out;
    if (c.shows)
      EXPECT_NE(r.out.find(c.shows), std::string::npos) << c.what << "\n" << r.out;
    else
      EXPECT_EQ(r.out, "") << c.what;
  }
  const auto page = sh("MANWIDTH=80 man -l " + manual + " | col -b").out;
  for (const char* part : {"NAME", "SYNOPSIS", "OPTIONS", "KEY SCRIPTS", "EXIT STATUS"})
    EXPECT_NE(page.find("\n" + std::string(part) + "\n"), std::string::npos) << part;
}

TEST_F(Package, HoldsWhatCmakeInstalls) {
  Scratch s;
  const auto r = sh("DESTDIR=" + quoted(s.path("root")) + " cmake --install " +
                    quoted(qz::test::buildroot()) + " --prefix /usr");
  ASSERT_EQ(r.status, 0) << r.out;
  const auto installed = files(s.path("root"));
  // The package compresses the manual and adds its copyright and changelog.
  // The two packages together; the core's folder is the build's libdir, multiarch in the package.
  std::map<std::string, std::string> inpackage;
  for (const std::string& from : {root(), coreroot()})
    for (const auto& f : files(from)) {
      if (f.starts_with("usr/share/doc/")) continue;
      std::string name = std::regex_replace(f, std::regex(R"(^(usr/share/man/.*)\.gz$)"), "$1");
      name = std::regex_replace(name, std::regex(R"(^usr/lib/[^/]+-linux-gnu[^/]*/libretro/)"),
                                "usr/lib/libretro/");
      inpackage[name] = from + "/" + f;
    }
  std::set<std::string> names;
  for (const auto& [name, f] : inpackage) names.insert(name);
  EXPECT_EQ(installed, names);
  for (const auto& f : {"usr/share/doc/quazzles/copyright", "usr/share/doc/quazzles/changelog.gz"})
    EXPECT_TRUE(qz::test::exists(root() + "/" + f)) << f;
  for (const auto& f : {"usr/share/doc/libretro-quazzles/copyright",
                        "usr/share/doc/libretro-quazzles/changelog.gz"})
    EXPECT_TRUE(qz::test::exists(coreroot() + "/" + f)) << f;
  // Everything but the program and the core, built with other flags, is the same file.
  for (const auto& [name, f] : inpackage) {
    if (name == "usr/games/quazzles" || name.ends_with(".so") || !installed.count(name)) continue;
    const std::string mine = qz::test::readfile(s.path("root/" + name));
    const std::string theirs = f.ends_with(".gz") && !name.ends_with(".gz")
                                   ? sh("zcat " + quoted(f)).out
                                   : qz::test::readfile(f);
    EXPECT_EQ(mine, theirs) << name;
  }
}

// The core's package: the core where Debian's RetroArch looks for cores, its info file where
// libretro-core-info keeps the others', and a core that plays the build's game.
TEST_F(Package, CarriesTheLibretroCoreWhereRetroArchFindsIt) {
  if (std::string(QZ_CORE).empty()) GTEST_SKIP() << "built without the libretro header";
  EXPECT_EQ(field("Package", kCoreDeb), "libretro-quazzles");
  EXPECT_EQ(field("Version", kCoreDeb), qz::test::changelogversion());
  const std::string depends = field("Depends", kCoreDeb);
  EXPECT_NE(depends.find("libc6 "), std::string::npos) << depends;
  for (const char* lib : {"libsdl2", "libpng"})
    EXPECT_EQ(depends.find(lib), std::string::npos) << lib << " in " << depends;
  const std::string multiarch = sh("dpkg-architecture -qDEB_HOST_MULTIARCH").out;
  const std::string core =
      "usr/lib/" + multiarch.substr(0, multiarch.find('\n')) + "/libretro/quazzles_libretro.so";
  EXPECT_EQ(files(coreroot()),
            (std::set<std::string>{core, "usr/share/libretro/info/quazzles_libretro.info",
                                   "usr/share/doc/libretro-quazzles/copyright",
                                   "usr/share/doc/libretro-quazzles/changelog.gz"}));
  // Only the entry points are seen from outside, and it needs nothing of the build tree.
  const auto symbols = sh("nm -D --defined-only " + quoted(coreroot() + "/" + core));
  ASSERT_EQ(symbols.status, 0) << symbols.out;
  EXPECT_TRUE(std::regex_search(symbols.out, std::regex(" T retro_run\n")));
  EXPECT_FALSE(std::regex_search(symbols.out, std::regex(R"( [A-Za-z] (?!retro_)\w+\n)")))
      << symbols.out;
  Scratch s;
  for (const std::string& which : {coreroot() + "/" + core, std::string(QZ_CORE)}) {
    const auto r = sh(std::string(QZ_RETRO_DRIVE) + " " + quoted(which) + " - 20 " +
                      quoted(s.path(which == QZ_CORE ? "build" : "package")));
    ASSERT_EQ(r.status, 0) << r.out;
  }
  EXPECT_EQ(qz::test::readfile(s.path("package.png")), qz::test::readfile(s.path("build.png")));
}

}  // namespace
