// What a backend gives the rest of the platform: the game's clock, the waits on it, and the
// places where keys from a keyboard can come in. The headless backend runs on a virtual clock
// that a wait simply moves forward; the window backend runs on the real clock and shows the
// screen and plays the speaker while the game waits.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace qz::platform {

using Micros = std::int64_t;  // game time in microseconds

struct Options;

class Backend {
 public:
  virtual ~Backend() = default;

  virtual Micros now() const = 0;            // the game's clock
  virtual void waituntil(Micros t) = 0;      // the game waits until its clock reads t
  virtual void poll() {}                     // kbhit asks: take in whatever keys have come
  // getch found nothing waiting and no script key left: wait for a key to arrive in the
  // keyboard buffer and return true, or return false when no key will ever come.
  virtual bool waitkey() = 0;
  virtual void speakerchanged() {}           // a change was added to the speaker's timeline
  // The game waits here with nothing on its stack but where it is: a fresh start comes back to
  // this place by reading `way`, the keys in order, and then reaching this call again.
  virtual void safepoint(std::span<const std::uint8_t> /*way*/) {}
  virtual void framebegun(long long /*frame*/) {}   // before step 1 of the pass
  virtual void keyread(long long /*frame*/) {}      // just after step 13 of the pass
  virtual void frameended(long long /*frame*/) {}   // the pass is over, its trace line written
  virtual void finish() {}                   // the run is over: stop playing, let go
};

// A virtual clock starting at `start`; every wait moves it forward at once.
std::unique_ptr<Backend> makeheadless(Micros start = 0);

// The window on the desktop; null with a one-line reason when it cannot be had.
std::unique_ptr<Backend> makewindow(const Options& options, std::string& error);

// The web page the program runs in (the build for the browser); null with a reason likewise.
std::unique_ptr<Backend> makepage(const Options& options, std::string& error);

// The backends this build has, the one a plain run starts first and "headless" last.
struct BackendEntry {
  std::string_view name;
  std::unique_ptr<Backend> (*make)(const Options& options, std::string& error);
};
std::span<const BackendEntry> backends();

// The backend of that name, or with an empty name the first of the table; null with a reason
// when it cannot be had.
std::unique_ptr<Backend> makebackend(std::string_view name, const Options& options,
                                     std::string& error);

}  // namespace qz::platform
