// An output that cannot be written as the run ends (the disk is full, the file may not grow) is
// reported with a non-zero status, and whatever stood under its name before is left as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/screen/screen.h"
#include "platform/harness/outfile.h"
#include "support/harness.h"

namespace {

using qz::test::Scratch;

// Files may not grow past `bytes` while this lives; growing one fails instead of killing us.
class FileLimit {
 public:
  explicit FileLimit(rlim_t bytes) {
    oldhandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldhandler_);
  }

 private:
  rlimit old_{};
  void (*oldhandler_)(int) = nullptr;
};

TEST(Outputs, OneThatCannotBeWrittenIsReportedAndTheOldFileStays) {
  for (const char* option : {"--trace", "--wav", "--screenshot", "--console"}) {
    Scratch s;
    const std::string keys = s.write("keys.txt", "1 p\n");
    const std::string out = s.write("out", "old");
    qz::test::RunResult r;
    {
      FileLimit limit(1024);  // each of these outputs is larger by far after 300 frames
      r = qz::test::run({"--headless", "--seed", "1", "--keys", keys, "--frames", "300", option, out});
    }
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_NE(r.err.find(out + ": cannot"), std::string::npos) << option << ": " << r.err;
    EXPECT_EQ(qz::test::readfile(out), "old") << option;
    EXPECT_EQ(s.names(), (std::vector<std::string>{"keys.txt", "out"})) << option;
  }
}

// All or none: when one output cannot be written, no other is put in place either.
TEST(Outputs, OneThatFailsLeavesEveryOtherOldFileAsItWas) {
  const char* const options[] = {"--trace", "--wav", "--screenshot", "--console", "--record"};
  for (const char* failing : options) {
    Scratch s;
    std::vector<std::string> args{"--headless", "--seed", "1", "--keys",
                                  s.write("k.keys", "1 p\n30 a\n"), "--frames", "60"};
    std::vector<std::string> want{"k.keys"};
    for (const char* o : options) {
      const std::string name = std::string(o + 2) + ".out";
      args.insert(args.end(), {o, o == failing ? "/dev/full" : s.write(name, "old")});
      if (o != failing) want.push_back(name);
    }
    std::sort(want.begin(), want.end());
    const auto r = qz::test::run(args);
    EXPECT_EQ(r.status, 2) << failing;
    EXPECT_NE(r.err.find("/dev/full: cannot write: No space left"), std::string::npos) << r.err;
    EXPECT_EQ(s.names(), want) << failing;
    for (const auto& name : want) {
      if (name == "k.keys") continue;
      EXPECT_EQ(qz::test::readfile(s.path(name)), "old") << failing << name;
    }
  }
}

// Should a rename fail after others have been done (the name became a folder meanwhile), those
// are put back: the old file where there was one, no file where there was none.
TEST(Outputs, PutInPlaceAllOrNone) {
  for (const bool fails : {false, true}) {
    Scratch s;
    s.write("a", "old a");
    qz::platform::OutFile a, b, c;
    std::string error;
    for (auto [f, name] : {std::pair{&a, "a"}, std::pair{&b, "b"}, std::pair{&c, "c"}}) {
      ASSERT_TRUE(f->open(s.path(name), error)) << error;
      f->write(std::string("new ") + name);
      ASSERT_TRUE(f->finish(error)) << error;
    }
    if (fails) std::filesystem::create_directory(s.path("c"));
    EXPECT_EQ(qz::platform::placeall({&a, &b, &c}, error), !fails) << error;
    if (fails) {
      EXPECT_NE(error.find(s.path("c") + ": cannot write: Is a directory"), std::string::npos)
          << error;
      EXPECT_EQ(qz::test::readfile(s.path("a")), "old a");
      EXPECT_EQ(s.names(), (std::vector<std::string>{"a", "c"}));
    } else {
      EXPECT_EQ(qz::test::readfile(s.path("a")), "new a");
      EXPECT_EQ(qz::test::readfile(s.path("c")), "new c");
      EXPECT_EQ(s.names(), (std::vector<std::string>{"a", "b", "c"}));
    }
  }
}

// Two windows in one folder saving their screens at once: every save has a name of its own,
// and every name is a whole picture.
TEST(Outputs, ScreensSavedAtOnceNeverShareAName) {
  Scratch s;
  s.write("quazzles-002.png", "mine");  // a name taken already is passed over
  constexpr int each = 60;
  std::vector<std::string> names[2];
  std::vector<std::string> errors;
  std::mutex m;
  auto saver = [&](int who) {
    for (int i = 0; i < each; ++i) {
      std::string name, error;
      if (qz::platform::savescreenshot(s.path(""), name, error)) {
        names[who].push_back(name);
      } else {
        std::lock_guard<std::mutex> lock(m);
        errors.push_back(error);
      }
    }
  };
  std::thread a(saver, 0), b(saver, 1);
  a.join();
  b.join();
  EXPECT_TRUE(errors.empty()) << errors.front();
  std::vector<std::string> all = names[0];
  all.insert(all.end(), names[1].begin(), names[1].end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a name saved twice";
  EXPECT_EQ(all.size(), 2u * each);
  const auto files = s.names();
  EXPECT_EQ(files.size(), 2u * each + 1);  // and nothing else: no temporary file
  EXPECT_EQ(files.back(), "quazzles-121.png");
  EXPECT_EQ(qz::test::readfile(s.path("quazzles-002.png")), "mine");
  for (const auto& name : all) EXPECT_EQ(qz::test::readfile(name).substr(1, 3), "PNG") << name;
}

}  // namespace
