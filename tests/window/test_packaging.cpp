// Installing: the program, its desktop entry, its icon and its manual go where a desktop looks
// for them, and the manual and --help name the same options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "platform/harness/options.h"
#include "support/harness.h"

namespace {

using qz::test::Scratch;

TEST(Packaging, InstallPutsEverythingInItsUsualPlace) {
  Scratch s;
  const std::string build = std::filesystem::path(QZ_BINARY).parent_path().string();
  const std::string cmd = "cmake --install '" + build + "' --prefix '" + s.path("usr") +
                          "' > '" + s.path("log.txt") + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << qz::test::readfile(s.path("log.txt"));
  for (const char* file : {"usr/bin/quazzles", "usr/share/applications/quazzles.desktop",
                           "usr/share/icons/hicolor/scalable/apps/quazzles.svg",
                           "usr/share/man/man6/quazzles.6"})
    EXPECT_TRUE(qz::test::exists(s.path(file))) << file;
  // The entry starts the installed program by its name and shows the installed icon.
  const std::string entry = qz::test::readfile(s.path("usr/share/applications/quazzles.desktop"));
  for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nExec=quazzles\n",
                           "\nIcon=quazzles\n", "\nCategories=Game;ArcadeGame;\n"})
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  EXPECT_NE(qz::test::readfile(s.path("usr/share/icons/hicolor/scalable/apps/quazzles.svg"))
                .find("<svg"),
            std::string::npos);
}

std::set<std::string> options(const std::string& text, const std::regex& pattern) {
  std::set<std::string> out;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    out.insert((*it)[1].str());
  return out;
}

TEST(Packaging, TheManualAndHelpNameTheSameOptions) {
  std::string manual = qz::test::readfile(std::string(QZ_SOURCE_DIR) + "/data/quazzles.6");
  // The options are the tagged paragraphs of its OPTIONS section.
  const auto from = manual.find(".SH OPTIONS"), to = manual.find(".SH", from + 1);
  ASSERT_NE(from, std::string::npos);
  manual = manual.substr(from, to - from);
  const auto inmanual = options(manual, std::regex(R"(\.TP\n\.B[IR]? (\\-\\-[a-z\\-]+))"));
  std::set<std::string> wanted;
  for (const auto& o : inmanual) wanted.insert(std::regex_replace(o, std::regex(R"(\\-)"), "-"));
  const auto inhelp = options(qz::platform::usage(), std::regex(R"(\n  (--[a-z-]+))"));
  EXPECT_EQ(wanted, inhelp);
  EXPECT_EQ(inhelp.count("--record") + inhelp.count("--headless"), 2u);  // the patterns hold
}

}  // namespace
