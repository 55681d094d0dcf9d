// A headless run told to stop by any signal that would end it (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1 ...) stops at its next frame or wait,
// writes nothing, leaves no temporary file, keeps every old file, and ends with 128 + the
// signal's number; also when it is stuck writing to a pipe that nobody reads, or when the
// reader of its standard output goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"

namespace {

using qz::test::reap;
using qz::test::Scratch;
using Clock = std::chrono::steady_clock;

// The program in a child, its standard error to `errfile`, its standard output to `out`; the
// standard descriptors in `closed` closed.
pid_t spawn(const std::vector<std::string>& argv, const std::string& errfile, int out = -1,
            int ignored = 0, std::vector<int> closed = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    qz::test::defaultsignals();
    if (ignored) signal(ignored, SIG_IGN);
    const int err = open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err >= 0) dup2(err, 2);
    if (out >= 0) dup2(out, 1);
    for (int fd : closed) close(fd);
    std::vector<char*> a;
    for (const auto& w : argv) a.push_back(const_cast<char*>(w.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  return pid;
}

bool hastemporary(const Scratch& s) {
  const auto n = s.names();
  return std::any_of(n.begin(), n.end(), [](const std::string& f) { return f[0] == '.'; });
}

struct Stop {
  int signal;
  bool stuck;  // the trace goes to a FIFO that is opened but never read
};

class Stopping : public testing::TestWithParam<Stop> {};

TEST_P(Stopping, WritesNothingAndKeepsTheOldFiles) {
  const Stop stop = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer has a handler of its own for it, which the program lets be.
  if (stop.signal == SIGSEGV) GTEST_SKIP() << "AddressSanitizer takes SIGSEGV";
#endif
  Scratch s;
  // Games one after another, for millions of frames.
  std::string keys;
  for (long f = 1; f < 20'000'000; f += 1000) keys += std::to_string(f) + " p\n";
  s.write("long.keys", keys);
  std::vector<std::string> want{"err.txt", "long.keys"};
  std::vector<std::string> argv{QZ_BINARY, "--headless", "--keys", s.path("long.keys")};
  for (const char* o : {"--trace", "--wav", "--console", "--screenshot", "--record"}) {
    const std::string name = std::string(o + 2) + ".out";
    want.push_back(name);
    argv.insert(argv.end(), {o, s.path(name)});
    if (stop.stuck && name == "trace.out") {
      ASSERT_EQ(mkfifo(s.path(name).c_str(), 0644), 0);
    } else {
      s.write(name, "old");
    }
  }
  std::sort(want.begin(), want.end());
  const pid_t pid = spawn(argv, s.path("err.txt"));
  int fifo = -1;
  if (stop.stuck) fifo = open(s.path("trace.out").c_str(), O_RDONLY | O_NONBLOCK);  // never read
  // Until the run is well under way: its temporary files are there.
  for (int i = 0; i < 500 && !hastemporary(s); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(hastemporary(s)) << qz::test::readfile(s.path("err.txt"));
  const auto sent = Clock::now();
  kill(pid, stop.signal);
  EXPECT_EQ(reap(pid, 5), 128 + stop.signal);
  EXPECT_LT(Clock::now() - sent, std::chrono::seconds(1));
  if (fifo >= 0) close(fifo);
  EXPECT_EQ(qz::test::readfile(s.path("err.txt")), "");
  EXPECT_EQ(s.names(), want);
  for (const auto& name : want) {
    if (name != "err.txt" && name != "long.keys" && !(stop.stuck && name == "trace.out")) {
      EXPECT_EQ(qz::test::readfile(s.path(name)), "old") << name;
    }
  }
}

// `--trace - | head`: head has what it wanted; the run stops as if told to, with SIGPIPE.
TEST(Signals, AReaderThatGoesAwayStopsTheRun) {
  Scratch s;
  std::string keys;
  for (long f = 1; f < 20'000'000; f += 1000) keys += std::to_string(f) + " p\n";
  s.write("long.keys", keys);
  s.write("w.wav", "old");
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);  // the program holds only the end it writes
  const pid_t pid = spawn({QZ_BINARY, "--headless", "--keys", s.path("long.keys"), "--trace", "-",
                           "--wav", s.path("w.wav")},
                          s.path("err.txt"), fds[1]);
  close(fds[1]);
  char line[100] = {};
  pollfd p{fds[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1) << "nothing on the standard output";
  EXPECT_EQ(read(fds[0], line, sizeof line), static_cast<ssize_t>(sizeof line));
  const auto closed = Clock::now();
  close(fds[0]);
  EXPECT_EQ(reap(pid, 5), 128 + SIGPIPE);
  EXPECT_LT(Clock::now() - closed, std::chrono::seconds(1));
  EXPECT_EQ(std::string(line, 11), "{\"frame\":1,");
  EXPECT_EQ(qz::test::readfile(s.path("err.txt")), "");
  EXPECT_EQ(s.names(), (std::vector<std::string>{"err.txt", "long.keys", "w.wav"}));
  EXPECT_EQ(qz::test::readfile(s.path("w.wav")), "old");
}

// Under nohup SIGHUP is ignored when the program starts, and stays so.
TEST(Signals, OneIgnoredWhenTheRunStartedStaysIgnored) {
  Scratch s;
  std::string keys;
  for (long f = 1; f < 20'000'000; f += 1000) keys += std::to_string(f) + " p\n";
  s.write("long.keys", keys);
  const pid_t pid = spawn({QZ_BINARY, "--headless", "--keys", s.path("long.keys"), "--trace",
                           s.path("t.jsonl")},
                          s.path("err.txt"), -1, SIGHUP);
  for (int i = 0; i < 500 && !hastemporary(s); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(pid, SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "SIGHUP stopped it";
  kill(pid, SIGTERM);
  EXPECT_EQ(reap(pid, 5), 128 + SIGTERM);
}

// Every signal that would end the program, however it is sent: those of a terminal (SIGQUIT
// from Ctrl and backslash), a user's kill, the limits of a shell's ulimit and its timers, a real-time one,
// and those of a fault sent from outside.
INSTANTIATE_TEST_SUITE_P(Signals, Stopping,
                         testing::Values(Stop{SIGINT, false}, Stop{SIGTERM, false},
                                         Stop{SIGHUP, false}, Stop{SIGTERM, true},
                                         Stop{SIGQUIT, false}, Stop{SIGUSR1, false},
                                         Stop{SIGUSR2, false}, Stop{SIGALRM, false},
                                         Stop{SIGXCPU, false}, Stop{SIGVTALRM, false},
                                         Stop{SIGPROF, false}, Stop{SIGRTMIN + 3, false},
                                         Stop{SIGSEGV, false}, Stop{SIGABRT, false}),
                         [](const auto& info) {
                           const char* name = sigabbrev_np(info.param.signal);
                           return (name ? std::string(name)
                                        : "SIG" + std::to_string(info.param.signal)) +
                                  (info.param.stuck ? "_stuck" : "");
                         });

// A FIFO nobody opens at its other end: an output waits for its reader, the key script for its
// writer, and a signal then stops the run as at any other moment, with nothing said and nothing
// made; also one that comes just before the wait begins.
TEST(Signals, OneWhileAFifoWaitsForItsOtherEndStopsTheRun) {
  struct Case {
    const char* option;
    bool justbefore;  // the signal comes just before the FIFO is opened, not while it waits
  };
  for (const Case c : {Case{"--trace", false}, Case{"--wav", false}, Case{"--console", false},
                       Case{"--screenshot", false}, Case{"--record", false},
                       Case{"--keys", true}}) {
    const std::string option = c.option;
    Scratch s;
    s.write("k.keys", "1 p\n");
    ASSERT_EQ(mkfifo(s.path("fifo").c_str(), 0644), 0);
    std::vector<std::string> args{"--headless", "--frames", "100", option, s.path("fifo")};
    if (option != "--keys") args.insert(args.end(), {"--keys", s.path("k.keys")});
    const qz::test::Shim shim{"", "open:fifo:" + std::to_string(SIGINT), ""};
    const pid_t pid = qz::test::start(args, s.path("err.txt"), c.justbefore ? &shim : nullptr);
    if (!c.justbefore) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(pid, SIGINT);
    }
    EXPECT_EQ(reap(pid, 5), 128 + SIGINT) << option;
    EXPECT_EQ(qz::test::readfile(s.path("err.txt")), "") << option;
    EXPECT_EQ(s.names(), (std::vector<std::string>{"err.txt", "fifo", "k.keys"})) << option;
  }
}

// The first rename of the outputs is the point of no return: a signal before it (while the old
// files are held to be put back) places nothing and stops the run; one after it, even SIGABRT
// from a watchdog's kill, lets every output go in place and the run end as it would have.
TEST(Signals, TheFirstRenameOfTheOutputsIsThePointOfNoReturn) {
  struct Case {
    std::string at;  // the call the signal comes just before, and the name it is given
    int signal;
    int status;
    bool placed;
  };
  const Case cases[] = {
      {"link:~", SIGTERM, 128 + SIGTERM, false},
      {"rename:t.jsonl", SIGTERM, 0, true},
      {"rename:c.txt", SIGINT, 0, true},
      {"rename:t.jsonl", SIGABRT, 0, true},
  };
  for (const auto& c : cases) {
    Scratch s;
    const qz::test::Shim shim{"", c.at + ":" + std::to_string(c.signal), ""};
    const pid_t pid = qz::test::start(
        {"--headless", "--seed", "1", "--keys", s.write("k.keys", "1 p\n"), "--frames", "20",
         "--trace", s.write("t.jsonl", "old"), "--console", s.write("c.txt", "old")},
        s.path("err.txt"), &shim);
    EXPECT_EQ(reap(pid, 10), c.status) << c.at << " " << c.signal;
    EXPECT_EQ(qz::test::readfile(s.path("err.txt")), "") << c.at;
    EXPECT_EQ(s.names(), (std::vector<std::string>{"c.txt", "err.txt", "k.keys", "t.jsonl"}))
        << c.at;
    const std::string trace = qz::test::readfile(s.path("t.jsonl"));
    EXPECT_EQ(trace.rfind("{\"frame\":1,", 0) == 0, c.placed) << c.at << ": " << trace.substr(0, 20);
    EXPECT_EQ(qz::test::readfile(s.path("c.txt")) != "old", c.placed) << c.at;
  }
}

// A closed standard descriptor is never given to an output (nor is a message written into
// one): it is opened on /dev/null first, and the stream it was is refused as a file.
TEST(Signals, AClosedStandardDescriptorSpoilsNoOutput) {
  struct Case {
    std::vector<int> closed;
    std::vector<std::string> args;  // "@NAME" is NAME in the scratch folder
    int status;
    std::string says;                   // on standard error (when it is open)
    std::vector<std::string> names;     // the scratch folder afterwards, err.txt and k.keys aside
  };
  const std::vector<Case> cases{
      {{1}, {"--trace", "@t.jsonl", "--wav", "-"}, 2,
       "quazzles: standard output: cannot write: it was closed when the program started\n", {}},
      {{1}, {"--console", "/dev/stdout"}, 2, "/dev/stdout: cannot write: it was closed", {}},
      {{0}, {"--keys", "-"}, 2, "standard input: cannot read: it was closed", {}},
      // The recording's failure is said at once, to a closed standard error: not into the trace.
      {{2}, {"--trace", "@t.jsonl", "--record", "/dev/full"}, 2, "", {}},
      {{0, 1, 2}, {"--trace", "@t.jsonl", "--console", "@c.txt"}, 0, "", {"c.txt", "t.jsonl"}},
  };
  for (const auto& c : cases) {
    Scratch s;
    s.write("k.keys", "1 p\n60 a\n");
    std::vector<std::string> argv{QZ_BINARY, "--headless", "--seed", "1", "--frames", "100"};
    if (c.args[0] != "--keys") argv.insert(argv.end(), {"--keys", s.path("k.keys")});
    for (const auto& a : c.args) argv.push_back(a[0] == '@' ? s.path(a.substr(1)) : a);
    const pid_t pid = spawn(argv, s.path("err.txt"), -1, 0, c.closed);
    EXPECT_EQ(reap(pid, 10), c.status) << c.args[1];
    const std::string err = qz::test::readfile(s.path("err.txt"));
    if (c.says.empty())
      EXPECT_EQ(err, "") << c.args[1];
    else
      EXPECT_NE(err.find(c.says), std::string::npos) << err;
    std::vector<std::string> want{"err.txt", "k.keys"};
    want.insert(want.end(), c.names.begin(), c.names.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(s.names(), want) << c.args[1];
    if (c.status == 0) {
      EXPECT_EQ(qz::test::readfile(s.path("t.jsonl")).rfind("{\"frame\":1,", 0), 0u);
      const std::string console = qz::test::readfile(s.path("c.txt"));
      EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 30);
      EXPECT_EQ(console.find("quazzles:"), std::string::npos);
    }
  }
}

}  // namespace
