// Sound and display servers for the window's tests, as a player's desktop runs them: each a
// private user daemon in a scratch folder of its own (its XDG_RUNTIME_DIR, a session bus of its
// own, no system service), ended by its pid.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/harness.h"
#include "xserver.h"

namespace qz::test {

class Servers {
 public:
  Servers();
  ~Servers();
  Servers(const Servers&) = delete;
  Servers& operator=(const Servers&) = delete;

  // Each starts its server and waits until it answers; false (and why()) if it did not.
  bool pulseaudio();           // with a null sink, logging at debug level to pulselog()
  // Alone; or with WirePlumber and a null sink; and with `pulse` its Pulse server as well.
  // Each logs what it tells of its streams (a client too slow for the graph, an underrun).
  bool pipewire(bool withsink, bool pulse = false);
  bool weston(const std::string& xdisplay);  // on an X display, its socket in waylanddisplay()

  void killpulseaudio();  // SIGKILL, as a crash
  bool removesink();      // PipeWire's null sink
  void killweston();

  // The environment a client of these servers runs in.
  std::map<std::string, std::string> env() const;
  // Runs a client of the servers (pactl, pw-cli), with its output.
  std::string client(const std::string& command) const;
  std::string pulselog() const { return readfile(dir_.path("pulse.log")); }
  std::string pipewirelog() const {
    return readfile(dir_.path("pipewire.err")) + readfile(dir_.path("pipewire-pulse.err"));
  }
  const std::string& why() const { return why_; }
  std::string waylanddisplay() const { return "wl-qz"; }
  const Scratch& dir() const { return dir_; }

 private:
  Child& start(const std::string& name, const std::vector<std::string>& argv);
  bool waitfor(const std::string& what, const std::string& file);

  Scratch dir_;
  std::map<std::string, std::unique_ptr<Child>> daemons_;
  std::string why_;
};

}  // namespace qz::test
