// A headless run told to stop by SIGINT, SIGTERM or SIGHUP stops at its next frame or wait,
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

using qz::test::Scratch;
using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& argv, const std::string& errfile, int out = -1,
            int ignored = 0) {
  const pid_t pid = fork();
  if (pid == 0) {
    qz::test::defaultsignals();
    if (ignored) signal(ignored, SIG_IGN);
    const int err = open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    if (out >= 0) dup2(out, 1);
    std::vector<char*> a;
    for (const auto& w : argv) a.push_back(const_cast<char*>(w.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  return pid;
}

// Its exit status, or nothing if it has not ended by then (it is killed) or ended by a signal.
std::optional<int> reap(pid_t pid, double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  int st = 0;
  while (Clock::now() < until) {
    if (waitpid(pid, &st, WNOHANG) == pid) {
      if (WIFEXITED(st)) return WEXITSTATUS(st);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  return std::nullopt;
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

INSTANTIATE_TEST_SUITE_P(Signals, Stopping,
                         testing::Values(Stop{SIGINT, false}, Stop{SIGTERM, false},
                                         Stop{SIGHUP, false}, Stop{SIGTERM, true}),
                         [](const auto& info) {
                           return std::string(sigabbrev_np(info.param.signal)) +
                                  (info.param.stuck ? "_stuck" : "");
                         });

}  // namespace
