// A private X server for the window's tests (Xvfb, started by the test itself), a look at what
// it shows (through xwd), and a child process to run the game in.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qz::test {

class XServer {
 public:
  // Starts Xvfb with one screen of w x h at 24 bits; display() is empty when it could not start.
  XServer(int w, int h);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }
  const std::string& why() const { return why_; }  // when it did not start
  void stop();  // ends the server now, as if it had crashed or been shut down

 private:
  pid_t pid_ = -1;
  std::string display_, why_;
};

// The whole X screen, as 0xRRGGBB pixels row by row.
struct Shot {
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};
// What the server shows now; nothing if it cannot be read.
std::optional<Shot> grab(const std::string& display);

// The game's window on that display once it is there (xdotool's id), or "" after 10 s.
std::string findwindow(const std::string& display);

// A program run as a child with extra environment variables (an empty value unsets one).
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
        const std::string& errfile);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool running();
  void signal(int sig);
  // Waits up to `seconds` for the child to end; its exit status, or nothing if it has not ended
  // (or ended by a signal).
  std::optional<int> wait(double seconds);
  pid_t pid() const { return pid_; }
  int killedby() const { return signal_; }  // the signal that ended it, or 0

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  bool ended_ = false;
  int signal_ = 0;
};

}  // namespace qz::test
