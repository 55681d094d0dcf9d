// An output that cannot be written as the run ends (the disk is full, the file may not grow) is
// reported with a non-zero status, and whatever stood under its name before is left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/screen/screen.h"
#include "platform/harness/outfile.h"
#include "platform/host.h"
#include "support/allocations.h"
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

// Where hard links cannot be made (vfat, exFAT: link() gives EPERM) the old file cannot be held
// to be put back: should an output fail after it was renamed over, its new file stays, and
// every other old file is as it was. Never neither.
TEST(Outputs, WithoutHardLinksOneThatFailsDestroysNoOther) {
  struct Case {
    std::string failing;  // the output whose rename fails
    std::vector<std::string> placed;  // those that stay new
  };
  const std::vector<Case> cases{
      {"c.txt", {"t.jsonl"}},
      {"w.wav", {"c.txt", "t.jsonl"}},
  };
  for (const auto& c : cases) {
    Scratch s;
    const qz::test::Shim shim{"link:~:" + std::to_string(EPERM) + ";rename:" + c.failing + ":" +
                                  std::to_string(EIO),
                              "", ""};
    const pid_t pid = qz::test::start(
        {"--headless", "--seed", "1", "--keys", s.write("k.keys", "1 p\n"), "--frames", "20",
         "--trace", s.write("t.jsonl", "old"), "--console", s.write("c.txt", "old"), "--wav",
         s.write("w.wav", "old")},
        s.path("err.txt"), &shim);
    EXPECT_EQ(qz::test::reap(pid, 10), 2) << c.failing;
    EXPECT_EQ(qz::test::readfile(s.path("err.txt")),
              "quazzles: " + s.path(c.failing) + ": cannot write: Input/output error\n");
    EXPECT_EQ(s.names(),
              (std::vector<std::string>{"c.txt", "err.txt", "k.keys", "t.jsonl", "w.wav"}))
        << c.failing;
    for (const char* name : {"t.jsonl", "c.txt", "w.wav"}) {
      const bool placed = std::count(c.placed.begin(), c.placed.end(), name) != 0;
      EXPECT_EQ(qz::test::readfile(s.path(name)) != "old", placed) << c.failing << ": " << name;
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

// Memory that runs out anywhere in a run (reading the script, opening the outputs, playing,
// writing them at the end) ends it like any failure: one line, status 2, no temporary file,
// every old file as it was. The run is made in a child, which runs out after `n` allocations.
TEST(Outputs, OutOfMemoryEndsLikeAnyFailure) {
  int outofmemory = 0;
  bool whole = false;
  for (long n = 0; !whole && n < 10'000'000; n += 1 + n / 32) {
    Scratch s;
    std::vector<std::string> args{"quazzles", "--headless", "--seed", "1", "--keys",
                                  s.write("k.keys", "1 p\n30 a\n60 space\n"), "--frames", "300"};
    std::vector<std::string> olds{"k.keys"};
    for (const char* o : {"--trace", "--wav", "--screenshot", "--console", "--record"}) {
      const std::string name = std::string(o + 2) + ".out";
      args.insert(args.end(), {o, s.write(name, "old")});
      olds.push_back(name);
    }
    std::sort(olds.begin(), olds.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int err = ::open(s.path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      qz::test::failallocationsafter(n);
      const int status = qz::host::run(static_cast<int>(args.size()), argv.data());
      _exit(status);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st)) << n << ": ended by signal " << WTERMSIG(st);
    const std::string err = qz::test::readfile(s.path("err.txt"));
    std::vector<std::string> names = s.names();
    names.erase(std::find(names.begin(), names.end(), "err.txt"));
    EXPECT_EQ(names, olds) << n;
    if (WEXITSTATUS(st) == 0) {
      whole = true;  // enough to run: every output is written
      EXPECT_EQ(err, "");
      EXPECT_EQ(qz::test::readfile(s.path("wav.out")).substr(0, 4), "RIFF");
      continue;
    }
    ++outofmemory;
    EXPECT_EQ(WEXITSTATUS(st), 2) << n;
    EXPECT_EQ(err, "quazzles: out of memory\n") << n;
    for (const auto& name : olds)
      EXPECT_TRUE(name == "k.keys" || qz::test::readfile(s.path(name)) == "old") << n << name;
  }
  EXPECT_TRUE(whole);
  EXPECT_GT(outofmemory, 100);
}

}  // namespace

namespace {

// Memory that runs out inside the PNG encoder (libpng's and zlib's own, which are not the
// program's operator new) is said as any other: the encoder is the last to take memory, so
// limits of the address space just below the least a run with a screenshot needs fail there.
// Lower still, down to where the program's libraries no longer load, memory runs out before
// the C++ runtime could take its reserve for the exception that says so: said the same.
TEST(Outputs, OutOfMemoryInTheScreenshotIsSaidAsAnyOther) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs far more address space than any limit here leaves";
#endif
  Scratch s;
  const std::string keys = s.write("k.keys", "1 p\n");
  // The status, and what was said, under a limit of `kb` KiB.
  auto under = [&](long kb) {
    const std::string cmd = "prlimit --as=" + std::to_string(kb * 1024) + " " + QZ_BINARY +
                            " --headless --keys " + keys + " --frames 3 --screenshot " +
                            s.path("s.png") + " 2>" + s.path("err.txt");
    const int st = std::system(cmd.c_str());
    return std::make_pair(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st),
                          qz::test::readfile(s.path("err.txt")));
  };
  long lo = 1024, hi = 1024 * 1024;  // lo fails, hi runs
  ASSERT_EQ(under(hi).first, 0) << under(hi).second;
  while (hi - lo > 16) {
    const long mid = (lo + hi) / 2;
    (under(mid).first == 0 ? hi : lo) = mid;
  }
  int saidso = 0;
  for (long kb = hi - 8; kb > 1024; kb -= 8) {
    const auto [status, err] = under(kb);
    if (status == 0) continue;
    if (status == 127) break;  // the loader's own failure: the program never ran
    EXPECT_EQ(status, 2) << kb << " KiB: " << err;
    EXPECT_EQ(err, "quazzles: out of memory\n") << kb << " KiB";
    saidso += err == "quazzles: out of memory\n";
  }
  EXPECT_GT(saidso, 0);
}

}  // namespace
