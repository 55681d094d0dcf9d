// Where the outputs go: a regular file is replaced whole at the end, through a symbolic link
// to what it points to; a device, a FIFO or standard output is written in place and never
// replaced; one file never has two roles; a recording that cannot be written says so at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"

namespace {

using qz::test::Scratch;

const char* const outputs[] = {"--trace", "--screenshot", "--wav", "--console", "--record"};

// What each output begins with after a short game.
std::string head(const std::string& option) {
  if (option == "--trace") return "{\"frame\":1,";
  if (option == "--screenshot") return "\x89PNG";
  if (option == "--wav") return "RIFF";
  if (option == "--record") return "# seed 1\n";
  return "";  // the console: whatever the screen says
}

std::vector<std::string> args(const Scratch& s, const std::string& option,
                              const std::string& out) {
  return {"--headless", "--seed", "1", "--keys", s.write("k.keys", "1 p\n"), "--frames", "20",
          option, out};
}

bool isa(const std::string& path, mode_t type) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// Reads a FIFO to its end on a thread of its own, as a program at the other end of a pipe would;
// it gives up after a few seconds without a writer (the FIFO was replaced by a file).
class Reader {
 public:
  explicit Reader(const std::string& fifo)
      : thread_([this, fifo] {
          const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
          if (fd < 0) return;
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          bool began = false;  // a writer has come: an end of file is then the end
          char buf[65536];
          while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 50);
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
              got_.append(buf, static_cast<std::size_t>(n));
              began = true;
            } else if (n == 0 && began) {
              break;
            } else if (n == 0) {
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
          }
          ::close(fd);
        }) {}
  const std::string& got() {
    thread_.join();
    return got_;
  }

 private:
  std::string got_;
  std::thread thread_;
};

TEST(Files, AFifoIsWrittenInPlaceAndStaysAFifo) {
  for (const std::string option : outputs) {
    Scratch s;
    const std::string fifo = s.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    Reader reader(fifo);
    const auto r = qz::test::run(args(s, option, fifo));
    EXPECT_EQ(r.status, 0) << option << ": " << r.err;
    EXPECT_EQ(reader.got().rfind(head(option), 0), 0u) << option;
    EXPECT_TRUE(isa(fifo, S_IFIFO)) << option;
    EXPECT_EQ(s.names(), (std::vector<std::string>{"fifo", "k.keys"})) << option;
  }
}

// A WAV that cannot be sought in keeps the largest sizes in its header, as a stream's reader
// expects, and the very samples a file gets.
TEST(Files, AWavThroughAFifoHoldsTheSamplesOfAFile) {
  Scratch s;
  const std::string fifo = s.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  Reader reader(fifo);
  ASSERT_EQ(qz::test::run(args(s, "--wav", fifo)).status, 0);
  const std::string streamed = reader.got();
  ASSERT_EQ(qz::test::run(args(s, "--wav", s.path("file.wav"))).status, 0);
  const std::string file = qz::test::readfile(s.path("file.wav"));
  ASSERT_EQ(streamed.size(), file.size());
  const std::size_t data = file.find("data");
  ASSERT_NE(data, std::string::npos);
  EXPECT_EQ(streamed.substr(4, 4), std::string(4, '\xff'));         // the RIFF size
  EXPECT_EQ(streamed.substr(data + 4, 4), std::string(4, '\xff'));  // the data size
  EXPECT_NE(file.substr(data + 4, 4), std::string(4, '\xff'));
  EXPECT_EQ(streamed.substr(data + 8), file.substr(data + 8));
}

// A device node of the test's own, never one of the machine's: as root, renaming over it
// would turn it into a regular file.
TEST(Files, ADeviceIsWrittenInPlaceAndStaysADevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  for (const std::string option : outputs) {
    Scratch s;
    const std::string null = s.path("null");
    ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    const auto r = qz::test::run(args(s, option, null));
    EXPECT_EQ(r.status, 0) << option << ": " << r.err;
    EXPECT_TRUE(isa(null, S_IFCHR)) << option;
    EXPECT_EQ(s.names(), (std::vector<std::string>{"k.keys", "null"})) << option;
  }
}

TEST(Files, StandardOutputIsADash) {
  for (const std::string option : {"--trace", "--console"}) {
    Scratch s;
    testing::internal::CaptureStdout();
    const auto r = qz::test::run(args(s, option, "-"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(out.rfind(head(option), 0), 0u) << option;
    EXPECT_EQ(s.names(), (std::vector<std::string>{"k.keys"})) << option;
  }
}

TEST(Files, ALinkIsFollowedAndStaysALink) {
  for (const std::string option : outputs) {
    Scratch s;
    std::filesystem::create_directory(s.path("real"));
    s.write("real/out", "old");
    std::filesystem::create_symlink("real/out", s.path("link"));
    std::filesystem::create_symlink("link", s.path("link2"));  // a link to a link
    const auto r = qz::test::run(args(s, option, s.path("link2")));
    EXPECT_EQ(r.status, 0) << option << ": " << r.err;
    EXPECT_TRUE(isa(s.path("link"), S_IFLNK) && isa(s.path("link2"), S_IFLNK)) << option;
    EXPECT_EQ(qz::test::readfile(s.path("real/out")).rfind(head(option), 0), 0u) << option;
    EXPECT_EQ(s.names(), (std::vector<std::string>{"k.keys", "link", "link2", "real"})) << option;
  }
}

// The folder of the outputs moved during the run, or the link to it pointed at another: each
// output's file goes where its folder has gone, or, stopped, nothing does; no hidden file is
// left, and the folder the link points at now is not touched.
TEST(Files, AFolderMovedDuringTheRunGetsItsFileOrNothing) {
  struct Case {
    bool relink;  // the link to the folder is pointed at another; else the folder is moved
    bool stop;    // the run is stopped by SIGUSR1 after it
  };
  for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true},
                       Case{false, true}}) {
    const std::string what = std::string(c.relink ? "relinked" : "moved") +
                             (c.stop ? ", stopped" : "");
    Scratch s;
    std::filesystem::create_directory(s.path("A"));
    std::filesystem::create_directory(s.path("B"));
    std::filesystem::create_symlink("A", s.path("L"));
    s.write("A/t.jsonl", "old");
    s.write("A/c.txt", "old");
    const std::string in = s.path(c.relink ? "L" : "A");
    // A long run to be stopped; else a short one whose first rename waits for the move.
    std::string keys = "1 p\n";
    for (long f = 1001; c.stop && f < 20'000'000; f += 1000) keys += std::to_string(f) + " p\n";
    const qz::test::Shim shim{"", "", "rename:t.jsonl:" + s.path("moved")};
    const pid_t pid = qz::test::start({"--headless", "--seed", "1", "--keys",
                                       s.write("k.keys", keys), "--frames",
                                       c.stop ? "1000000000" : "20", "--trace", in + "/t.jsonl",
                                       "--console", in + "/c.txt"},
                                      s.path("err.txt"), c.stop ? nullptr : &shim);
    auto hidden = [&](const std::string& folder) {
      int n = 0;
      for (const auto& e : std::filesystem::directory_iterator(s.path(folder)))
        n += e.path().filename().string()[0] == '.';
      return n;
    };
    for (int i = 0; i < 500 && hidden("A") < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(hidden("A"), 2) << what;  // (and the old files held, once it is placing)
    if (c.relink) {
      std::filesystem::create_symlink("B", s.path("L2"));
      std::filesystem::rename(s.path("L2"), s.path("L"));
    } else {
      std::filesystem::rename(s.path("A"), s.path("A2"));
    }
    s.write("moved", "");
    if (c.stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::kill(pid, SIGUSR1);
    }
    EXPECT_EQ(qz::test::reap(pid, 10), c.stop ? 128 + SIGUSR1 : 0) << what;
    EXPECT_EQ(qz::test::readfile(s.path("err.txt")), "") << what;
    const std::string now = c.relink ? "A" : "A2";
    EXPECT_EQ(hidden(now), 0) << what;
    EXPECT_EQ(qz::test::readfile(s.path(now + "/t.jsonl")).rfind("{\"frame\":1,", 0) == 0,
              !c.stop)
        << what;
    EXPECT_EQ(qz::test::readfile(s.path(now + "/c.txt")) == "old", c.stop) << what;
    EXPECT_TRUE(std::filesystem::is_empty(s.path("B"))) << what;
  }
}

// The longest names a folder takes: the temporary name beside them is cut short, not theirs.
TEST(Files, TheLongestNamesAreWritten) {
  for (const std::size_t length : {247u, 248u, 255u}) {
    Scratch s;
    const std::string name(length, 'n');
    const auto r = qz::test::run(args(s, "--trace", s.path(name)));
    EXPECT_EQ(r.status, 0) << length << ": " << r.err;
    EXPECT_EQ(s.names(), (std::vector<std::string>{"k.keys", name})) << length;
  }
}

// A temporary name is one that did not exist: a user's NAME.tmp is never written or removed.
TEST(Files, AUsersOwnTemporaryLookingFileStays) {
  for (const std::string option : {"--screenshot", "--trace"}) {
    Scratch s;
    s.write("out.tmp", "mine");
    const auto r = qz::test::run(args(s, option, s.path("out")));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qz::test::readfile(s.path("out.tmp")), "mine") << option;
    EXPECT_EQ(s.names(), (std::vector<std::string>{"k.keys", "out", "out.tmp"})) << option;
  }
}

// Before anything starts, with nothing written and the script untouched.
TEST(Files, OneFileNeverHasTwoRoles) {
  struct Case {
    std::vector<std::string> args;  // names in the scratch folder: k.keys, "ln" links to it
    std::string says;
  };
  const std::vector<Case> cases{
      {{"--keys", "k.keys", "--trace", "k.keys"}, "--keys and --trace name the same file"},
      {{"--keys", "k.keys", "--record", "ln"}, "--keys and --record name the same file"},
      {{"--keys", "sub/../k.keys", "--wav", "k.keys"}, "--keys and --wav name the same file"},
      {{"--trace", "x", "--wav", "x"}, "--trace and --wav name the same file"},
      {{"--console", "x", "--screenshot", "sub/../x"}, "--screenshot and --console"},
      {{"--console", "ln", "--screenshot", "k.keys"}, "--screenshot and --console"},
  };
  for (const auto& c : cases) {
    Scratch s;
    s.write("k.keys", "1 p\n");
    std::filesystem::create_directory(s.path("sub"));
    std::filesystem::create_symlink("k.keys", s.path("ln"));
    std::vector<std::string> a{"--headless"};
    for (std::size_t i = 0; i < c.args.size(); ++i)
      a.push_back(i % 2 ? s.path(c.args[i]) : c.args[i]);
    const auto r = qz::test::run(a);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(qz::test::readfile(s.path("k.keys")), "1 p\n") << c.says;
    EXPECT_EQ(s.names(), (std::vector<std::string>{"k.keys", "ln", "sub"})) << c.says;
  }
}

// Files may not grow past `bytes` while this lives; growing one fails instead of killing us.
class FileLimit {
 public:
  explicit FileLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};

// A recording that cannot be written is said at once, on one line, and the old one stays.
TEST(Files, ARecordingThatCannotBeWrittenSaysSoAndKeepsTheOldOne) {
  Scratch s;
  std::string keys = "1 p\n";
  for (int f = 2; f < 400; f += 2) keys += std::to_string(f) + " a\n";
  const std::string script = s.write("k.keys", keys);
  const std::string rec = s.write("rec.keys", "old");
  qz::test::RunResult r;
  {
    auto old = std::signal(SIGXFSZ, SIG_IGN);
    FileLimit limit(512);
    r = qz::test::run({"--headless", "--keys", script, "--frames", "400", "--record", rec});
    std::signal(SIGXFSZ, old);
  }
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quazzles: " + rec +
                       ": cannot write: File too large; the game goes on unrecorded\n");
  EXPECT_EQ(qz::test::readfile(rec), "old");
  EXPECT_EQ(s.names(), (std::vector<std::string>{"k.keys", "rec.keys"}));
}

// A file the user may not replace is refused before the run starts (a long one: it would not
// end in time), with one line, and stays as it was. Run as another user than the files' owner
// where the test may make one (as root); a write-protected file of one's own needs none.
TEST(Files, AFileTheUserMayNotReplaceIsRefusedBeforeTheRun) {
  const uid_t nobody = 65534;
  struct Case {
    const char* option;
    mode_t mode;         // of the old file
    bool others;         // it belongs to another user, in a sticky folder
    const char* says;
  } cases[] = {
      {"--trace", 0444, false, "cannot write: Permission denied"},
      {"--record", 0444, false, "cannot write: Permission denied"},
      {"--screenshot", 0644, true, "cannot write: Permission denied"},
      // One the user may write, but not rename over.
      {"--record", 0666, true,
       "cannot write: another user's file in a sticky folder cannot be replaced"},
  };
  const bool root = ::geteuid() == 0;
  for (const auto& c : cases) {
    if (c.others && !root) continue;  // a file of another user cannot be made
    Scratch s;
    const std::string old = s.write("old", "old");
    const std::string keys = s.write("k.keys", "1 p\n");
    ::chmod(old.c_str(), c.mode);
    ::chmod(s.path("").c_str(), c.others ? 01777 : 0777);
    if (root && !c.others) ::chown(old.c_str(), nobody, nobody);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (root && ::setuid(nobody) != 0) _exit(126);
      const int err = ::open(s.path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ::dup2(err, 2);
      ::execl(QZ_BINARY, QZ_BINARY, "--headless", "--keys", keys.c_str(), "--frames",
              "1000000000", c.option, old.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int st = 0;
    for (int i = 0; i < 1000 && ::waitpid(pid, &st, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::waitpid(pid, &st, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      ADD_FAILURE() << c.option << ": the run started";
      continue;
    }
    // The program cannot be started as that user where the build lies in a folder only its
    // owner may enter (a checkout in a folder made by mktemp -d, say).
    if (root && WIFEXITED(st) && WEXITSTATUS(st) == 127 && ::access(QZ_BINARY, X_OK) == 0)
      GTEST_SKIP() << QZ_BINARY << " cannot be run as nobody from where it lies";
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 2) << c.option;
    EXPECT_EQ(qz::test::readfile(s.path("err.txt")), "quazzles: " + old + ": " + c.says + "\n");
    EXPECT_EQ(qz::test::readfile(old), "old");
    EXPECT_EQ(s.names(), (std::vector<std::string>{"err.txt", "k.keys", "old"})) << c.option;
  }
}

}  // namespace
