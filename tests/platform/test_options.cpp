/*
 * Gives the program command lines and checks its exit status, its messages and the files it
 * leaves. Most tests go through the whole program with run; one calls parseoptions directly to see
 * the values it stores. Each test that touches files works in its own Scratch folder, and listing
 * that folder afterwards shows whether a refused run wrote anything. A bad command line ends with
 * status 2, a good one whose window cannot be opened with 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/harness/options.h"
#include "support/harness.h"

namespace {

using qz::test::Scratch;

// Sorted because a directory is listed in no fixed order, and the callers compare the whole list.
// Subfolders are named but not entered.
std::vector<std::string> inscratch(const Scratch& s) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(s.path(""))))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct BadCase {
  std::vector<std::string> args;
  std::string names;  // the message names this option or file
};

TEST(Options, ABadCommandLineStopsBeforeAnythingStarts) {
  Scratch s;
  const std::string script = s.write("keys.txt", "1 p\n");
  const std::string bad = s.write("bad.txt", "1 p\n0 q\n");
  const std::string nodir = s.path("missing/out.png");
  // Each case is added to a good headless command line, which is why a lone --headless counts as
  // given twice and the window's options are refused. The seed 4294967296 is one more than 32 bits
  // can hold.
  const std::vector<BadCase> cases{
      {{"--bogus"}, "--bogus"},
      {{"stray"}, "stray"},
      {{"--seed"}, "--seed"},
      {{"--seed", "x"}, "--seed"},
      {{"--seed", "-1"}, "--seed"},
      {{"--seed", "4294967296"}, "--seed"},
      {{"--seed="}, "--seed"},
      {{"--frames", "0"}, "--frames"},
      {{"--frames", "12abc"}, "--frames"},
      {{"--frame-ms", "60001"}, "--frame-ms"},
      {{"--headless=yes"}, "--headless"},
      {{"--keys", s.path("nothere.txt")}, "nothere.txt: cannot read: No such file"},
      {{"--keys", s.path("")}, s.path("") + ": cannot read: Is a directory"},
      {{"--keys", bad}, "bad.txt:2:"},
      // No control character reaches the terminal, however it is spelt.
      {{"--keys", "\xc2\x9b" "2J\xff"}, " \\xc2\\x9b2J\\xff: cannot read"},
      {{"--screenshot", nodir}, nodir},
      {{"--console", s.path("")}, s.path("")},
      // A file option never takes the next option as its name.
      {{"--console", "--frames", "5"}, "--console needs a file name, not the option '--frames'"},
      {{"--record", "-x"}, "--record needs a file name, not the option '-x'"},
      {{"--frames", "--seed=4"}, "--frames needs a number, not the option '--seed'"},
      // Nothing is silently ignored: an option given twice, one for the window alone.
      {{"--seed", "1", "--seed", "2"}, "--seed is given twice"},
      {{"--keys", script, "--keys", script}, "--keys is given twice"},
      {{"--headless"}, "--headless is given twice"},
      {{"--scale", "2"}, "--scale is for the window"},
      {{"--fullscreen"}, "--fullscreen is for the window"},
      {{"--volume=50"}, "--volume is for the window"},
  };
  for (const auto& c : cases) {
    // Two output files are asked for ahead of the bad argument, so opening them before the whole
    // line is checked would show up in the folder.
    std::vector<std::string> args{"--headless", "--trace", s.path("t.jsonl"), "--wav",
                                  s.path("w.wav")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = qz::test::run(args);
    EXPECT_EQ(r.status, 2) << c.names;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Nothing was written, not even a temporary file.
    EXPECT_EQ(inscratch(s), (std::vector<std::string>{"bad.txt", "keys.txt"})) << c.names;
  }
}

TEST(Options, BothFormsOfAValue) {
  // The "q" stands in argv[0], the program's name, so parsing has three arguments to read in each
  // form.
  const char* forms[][4] = {
      {"q", "--seed", "77", "--frames=9"},
      {"q", "--seed=77", "--frames", "9"},
  };
  for (auto& f : forms) {
    qz::platform::Options o;
    std::string error;
    ASSERT_TRUE(qz::platform::parseoptions(4, const_cast<char**>(f), o, error)) << error;
    EXPECT_EQ(o.seed, 77u);
    EXPECT_EQ(o.frames, 9);
    // Neither form gives --frame-ms, so this is the default.
    EXPECT_EQ(o.framems, 66);
    EXPECT_FALSE(o.headless);
  }
}

TEST(Options, AFileNamedLikeAnOptionIsGivenWithItsFolder) {
  Scratch s;
  const auto cwd = std::filesystem::current_path();
  // The names below are relative, so the run must start inside the scratch folder. The working
  // directory belongs to the whole process and is put back before the checks.
  std::filesystem::current_path(s.path(""));
  const auto r = qz::test::run({"--headless", "--trace=./--x", "--console=-x"});
  std::filesystem::current_path(cwd);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(qz::test::exists(s.path("--x")));
  EXPECT_TRUE(qz::test::exists(s.path("-x")));
}

// Over the limit a script is refused at once, not read to its end (/dev/zero has none).
TEST(Options, AKeyScriptPastSixtyFourMebibytesIsRefused) {
  Scratch s;
  const std::string big = s.path("big.keys");
  // One byte past the limit, 67108865 in all. Growing the empty file sets its size without the
  // test having to write that much text.
  std::filesystem::resize_file(s.write("big.keys", ""), (64u << 20) + 1);
  const auto began = std::chrono::steady_clock::now();
  const auto r = qz::test::run({"--headless", "--keys", big});
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quazzles: " + big + ": a key script may be at most 64 MiB\n");
}

TEST(Options, HelpAndVersion) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(qz::test::run({"--help"}).status, 0);
  const std::string help = testing::internal::GetCapturedStdout();
  for (const char* o : {"--headless", "--seed", "--keys", "--frames", "--trace", "--screenshot",
                        "--wav", "--console", "--frame-ms", "--version"})
    EXPECT_NE(help.find(o), std::string::npos) << o;
  // GoogleTest holds one capture of stdout at a time, so the help text had to be collected before
  // this one starts.
  testing::internal::CaptureStdout();
  EXPECT_EQ(qz::test::run({"--version"}).status, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("quazzles ", 0), 0u);
}

// The run never started, so an old recording stays as it was.
TEST(Options, WithNoWindowToBeHadTheRunPointsToHeadless) {
  Scratch s;
  const std::string rec = s.write("old.keys", "old");
  // X11 and Wayland each find their display through one of these, so both must go for the window
  // to fail.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const auto r = qz::test::run({"--frames", "1", "--record", rec});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
  EXPECT_EQ(qz::test::readfile(rec), "old");
  // The list also shows that no temporary file was left beside the old recording.
  EXPECT_EQ(inscratch(s), std::vector<std::string>{"old.keys"});
}

}  // namespace
