/*
 * Starts and ends the helper programs the window tests need, and reads back what the X screen
 * shows. Both the server and the program under test are made by fork and exec, and each object
 * holds the pid of its child until that child has been reaped. The X server reports its display
 * number through a pipe; that string is then handed to the game's environment, to the screen grab
 * and to the window search. The grab turns a raw screen dump into plain RGB pixels that do not
 * depend on the server's byte order or pixel layout.
 */
#include "xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/harness.h"

namespace qz::test {
namespace {

// Runs in the forked child only. If the program cannot be executed, _exit ends the child without
// running the exit handlers or flushing the stdio buffers it inherited from the test.
[[noreturn]] void execute(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// The bytes go through unsigned char because a plain char of 0x80 or more may be negative and
// would smear ones over the higher bits. The caller makes sure that at + 3 is inside the string.
std::uint32_t be32(const std::string& b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// The number of zero bits below the mask's lowest set bit: 0xff00 gives 8. A mask of 0 gives 0
// instead of looping for ever.
int shift(std::uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

}  // namespace

XServer::XServer(int w, int h) {
  int fds[2];
  if (pipe(fds) != 0) {
    why_ = "no pipe";
    return;
  }
  const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    // -displayfd: the server picks a free display and writes its number when it is ready.
    execute({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
             "tcp", "-noreset"});
  }
  // With the parent's write end closed, read returns 0 as soon as Xvfb dies, so a failed start
  // does not use up the 15 seconds.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    why_ = "cannot fork";
    return;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until) {
    // Waiting in slices of 200 ms lets the loop look at its deadline even when the server stays
    // silent.
    if (poll(&p, 1, 200) > 0) {
      char c;
      const ssize_t n = read(fds[0], &c, 1);
      if (n <= 0) break;
      if (c == '\n') break;
      number += c;
    }
  }
  close(fds[0]);
  // Reached on a failed exec as well as on a timeout. The child is reaped here, and a pid of -1
  // leaves the destructor nothing to do.
  if (number.empty()) {
    why_ = "Xvfb did not start";
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return;
  }
  display_ = ":" + number;
}

XServer::~XServer() { stop(); }

void XServer::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

std::optional<Shot> grab(const std::string& display) {
  const std::string cmd = "xwd -root -silent -display " + display + " 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return std::nullopt;
  std::string b;
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) b.append(buf, n);
  // The highest header field read below starts at byte 76, so 100 bytes cover them all.
  if (pclose(f) != 0 || b.size() < 100) return std::nullopt;
  // The XWD header: 25 big-endian 32-bit fields, the window's name, the colours, the pixels.
  const std::uint32_t headersize = be32(b, 0), format = be32(b, 8), width = be32(b, 16),
                      height = be32(b, 20), byteorder = be32(b, 28), bpp = be32(b, 44),
                      bpl = be32(b, 48), rmask = be32(b, 56), gmask = be32(b, 60),
                      bmask = be32(b, 64), ncolors = be32(b, 76);
  // ZPixmap, of 24 or 32 bits a pixel, each row bpl bytes long
  const std::uint32_t bytes = bpp / 8;
  if (format != 2 || (bpp != 24 && bpp != 32) || bpl < width * bytes) return std::nullopt;
  // Each colour entry takes 12 bytes: a header of 107 bytes with 256 colours puts the first pixel
  // at byte 3179.
  const std::size_t data = headersize + static_cast<std::size_t>(ncolors) * 12;
  if (b.size() < data + static_cast<std::size_t>(bpl) * height) return std::nullopt;
  Shot s;
  s.w = static_cast<int>(width);
  s.h = static_cast<int>(height);
  s.px.resize(static_cast<std::size_t>(s.w) * s.h);
  for (int y = 0; y < s.h; ++y) {
    for (int x = 0; x < s.w; ++x) {
      const std::size_t at = data + static_cast<std::size_t>(y) * bpl + static_cast<std::size_t>(x) * bytes;
      const std::uint32_t c0 = static_cast<unsigned char>(b[at]),
                          c1 = static_cast<unsigned char>(b[at + 1]),
                          c2 = static_cast<unsigned char>(b[at + 2]),
                          c3 = bytes == 4 ? static_cast<unsigned char>(b[at + 3]) : 0u;
      // In least-significant-first order the bytes 11 22 33 00 become 0x00332211.
      const std::uint32_t v =
          byteorder == 0 ? (c0 | c1 << 8 | c2 << 16 | c3 << 24)
          : bytes == 4   ? (c3 | c2 << 8 | c1 << 16 | c0 << 24)
                         : (c2 | c1 << 8 | c0 << 16);
      const std::uint32_t r = (v & rmask) >> shift(rmask), g = (v & gmask) >> shift(gmask),
                          bl = (v & bmask) >> shift(bmask);
      s.px[static_cast<std::size_t>(y) * s.w + x] = r << 16 | g << 8 | bl;
    }
  }
  return s;
}

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& errfile) {
  pid_ = fork();
  if (pid_ == 0) {
    qz::test::defaultsignals();
    for (const auto& [k, v] : env) {
      // The environment changes after the fork, so the test's own stays as it was.
      if (v.empty()) unsetenv(k.c_str());
      else setenv(k.c_str(), v.c_str(), 1);
    }
    const int err = open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    execute(argv);
  }
}

Child::~Child() {
  if (running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// A child can be reaped only once, so the first call that finds it ended keeps the result for
// later ones. From then on its pid is not signalled, as the system may have given it to another
// process.
bool Child::running() {
  if (pid_ <= 0 || ended_) return false;
  int st = 0;
  const pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == 0) return true;
  ended_ = true;
  if (r == pid_ && WIFEXITED(st)) status_ = WEXITSTATUS(st);
  if (r == pid_ && WIFSIGNALED(st)) signal_ = WTERMSIG(st);
  return false;
}

void Child::signal(int sig) {
  if (running()) kill(pid_, sig);
}

// Asks at least once, even with a wait of 0 seconds.
std::optional<int> Child::wait(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (running() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (running()) return std::nullopt;
  return status_;
}

std::string findwindow(const std::string& display) {
  const std::string cmd = "DISPLAY=" + display + " xdotool search --name '^Quazzles$' 2>/dev/null";
  for (int i = 0; i < 200; ++i) {
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
      char buf[64];
      while (fgets(buf, sizeof buf, f)) out += buf;
      pclose(f);
    }
    // Several matching windows give one id per line; the first is taken.
    if (!out.empty()) return out.substr(0, out.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

}  // namespace qz::test
