// An output that cannot be written as the run ends (the disk is full, the file may not grow) is
// reported with a non-zero status, and whatever stood under its name before is left as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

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

}  // namespace
