// The core on Windows: the DLL mingw-w64 makes, run by the tests' own frontend built for
// Windows under Wine, plays the very game this build's core plays (the same pictures, samples,
// runs and log for the same drives), and a state either of them saved goes on in the other as
// it does in itself. The DLL asks for nothing but Windows' own libraries, and its zip holds it
// and the info file a player puts beside it.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "package/shell.h"
#include "support/drives.h"
#include "support/harness.h"

namespace {

using qz::test::Drive;
using qz::test::quoted;
using qz::test::Scratch;
using qz::test::sh;

const std::string build = QZ_WINDOWS_BUILD;
const std::string dll = build + "/quazzles_libretro.dll";

std::string wine(const std::string& exe) {
  return "WINEPREFIX=" + quoted(build + "/wineprefix") + " WINEDEBUG=-all DISPLAY= wine " + quoted(exe);
}

class Windows : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::string(QZ_WINDOWS_SKIP).empty()) GTEST_SKIP() << QZ_WINDOWS_SKIP;
  }
};

class WindowsDrive : public Windows, public testing::WithParamInterface<Drive> {};

TEST_P(WindowsDrive, PlaysTheGameOfThisBuildsCore) {
  const Drive& d = GetParam();
  Scratch s;
  const std::string linux = quoted(QZ_RETRO_DRIVE), windows = wine(build + "/retro_drive.exe");
  const auto here = qz::test::drive(s, linux, QZ_CORE, "here", d.script, d.runs);
  ASSERT_EQ(here.status, 0) << here.out;
  const auto there = qz::test::drive(s, windows, dll, "there", d.script, d.runs);
  ASSERT_EQ(there.status, 0) << there.out;
  qz::test::expectsame(s, "Windows", qz::test::driveoutputs(d));
  if (!d.then) return;
  // The state Linux's core saved (here.state), then the one Windows' saved, loaded by both.
  for (const std::string saved : {"here.state", "there.state"}) {
    const std::string then = std::regex_replace(d.then, std::regex("here\\.state"), saved);
    const auto loaded = qz::test::drive(s, linux, QZ_CORE, "here", then, d.thenruns);
    ASSERT_EQ(loaded.status, 0) << loaded.out;
    const auto loadedthere = qz::test::drive(s, windows, dll, "there", then, d.thenruns);
    ASSERT_EQ(loadedthere.status, 0) << loadedthere.out;
    SCOPED_TRACE("loading " + saved);
    qz::test::expectsame(s, "Windows", {".png", ".s16", ".runs", ".log"});
    EXPECT_NE(qz::test::readfile(s.path("here.log")).find("loaded"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Drives, WindowsDrive, testing::ValuesIn(qz::test::drives()),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(Windows, TheCoreNeedsNoDllButWindowsOwn) {
  const auto r = sh("x86_64-w64-mingw32-objdump -p " + quoted(dll));
  ASSERT_EQ(r.status, 0) << r.out;
  const std::regex system(R"((KERNEL32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll)",
                          std::regex::icase);
  std::set<std::string> names;
  const std::regex imported(R"(DLL Name: (\S+))");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), imported); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1]);
  EXPECT_FALSE(names.empty()) << r.out;
  for (const std::string& n : names) EXPECT_TRUE(std::regex_match(n, system)) << n << " beside the core";
}

TEST_F(Windows, TheZipHoldsTheCoreAndItsInfo) {
  const std::string version = qz::test::changelogversion();  // the upstream part of it
  const std::string zip = build + "/quazzles_libretro-" + version.substr(0, version.find('-')) +
                          "-windows-x86_64.zip";
  const auto list = sh("unzip -Z1 " + quoted(zip));
  ASSERT_EQ(list.status, 0) << list.out;
  EXPECT_EQ(list.out, "quazzles_libretro.dll\nquazzles_libretro.info\n");
  const auto info = sh("unzip -p " + quoted(zip) + " quazzles_libretro.info");
  EXPECT_EQ(info.out, qz::test::readfile(QZ_CORE_INFO));
  const auto core = sh("unzip -p " + quoted(zip) + " quazzles_libretro.dll | cmp - " + quoted(dll));
  EXPECT_EQ(core.status, 0) << core.out;
}

}  // namespace
