/*
 * Starts sound and display daemons as child processes that share one scratch folder, and points
 * them and their clients at it through the environment from env(). A server counts as up once its
 * socket file exists and, where that is too early, once a client or its log shows it ready. The
 * first failure is kept in why_, and from then on each server refuses to start, so the session bus
 * started by the constructor is a condition for the rest.
 */
#include "servers.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace qz::test {
namespace {

// The shell looks the program up in PATH; system() gives 0 only if the shell ran and found it.
bool installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

Servers::Servers() {
  std::filesystem::create_directories(dir_.path("pulse"));
  std::filesystem::create_directories(dir_.path("home"));
  if (!installed("dbus-daemon")) {
    why_ = "no dbus-daemon";
    return;
  }
  start("dbus", {"dbus-daemon", "--session", "--address=unix:path=" + dir_.path("bus"),
                 "--nofork", "--nopidfile"});
  // The result can be dropped: on a timeout waitfor sets why_, which the other starts test first.
  waitfor("the session bus", "bus");
}

Servers::~Servers() {
  // The clients first, the bus last.
  for (const char* name : {"weston", "pipewire-pulse", "wireplumber", "pipewire", "pulseaudio"}) {
    // The bus is not in the list. It goes when daemons_ is destroyed after this body, and dir_,
    // declared before daemons_, outlives them all.
    if (auto it = daemons_.find(name); it != daemons_.end()) {
      it->second->signal(SIGTERM);
      if (!it->second->wait(3)) it->second.reset();  // SIGKILL
    }
  }
}

// PulseAudio and PipeWire's Pulse server use the same socket path, so a client needs no other
// setting for either.
std::map<std::string, std::string> Servers::env() const {
  return {{"XDG_RUNTIME_DIR", dir_.path("")},
          {"PULSE_RUNTIME_PATH", dir_.path("pulse")},
          {"PULSE_SERVER", "unix:" + dir_.path("pulse/native")},
          {"HOME", dir_.path("home")},
          {"XDG_CONFIG_HOME", dir_.path("home")},
          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir_.path("bus")}};
}

Child& Servers::start(const std::string& name, const std::vector<std::string>& argv) {
  auto& child = daemons_[name];
  // The new child is running before the old one of that name is destroyed, so end the old one
  // first. Its stderr goes to name.err, which the log readers rely on.
  child = std::make_unique<Child>(argv, env(), dir_.path(name + ".err"));
  return *child;
}

bool Servers::waitfor(const std::string& what, const std::string& file) {
  // Up to 300 looks 20 ms apart, about 6 s. Only the file's existence counts, so a socket left by
  // an earlier server must be removed before the start.
  for (int i = 0; i < 300; ++i) {
    if (std::filesystem::exists(dir_.path(file))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  why_ = what + " did not start";
  return false;
}

std::string Servers::client(const std::string& command) const {
  std::string line;
  // Each variable becomes a K='value' prefix of the command, so a value must not contain a single
  // quote.
  for (const auto& [k, v] : env()) line += k + "='" + v + "' ";
  std::string out;
  // If the shell cannot be started the result is empty, which callers take as no answer yet.
  if (FILE* f = popen((line + command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  return out;
}

bool Servers::pulseaudio() {
  if (!why_.empty()) return false;
  if (!installed("pulseaudio") || !installed("pactl")) {
    why_ = "no pulseaudio";
    return false;
  }
  // A server ended by SIGKILL leaves its socket behind, and waitfor would take that for the new
  // one.
  std::filesystem::remove(dir_.path("pulse/native"));
  start("pulseaudio",
        {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
         "--realtime=no", "--high-priority=no", "--log-level=debug",
         "--log-target=file:" + dir_.path("pulse.log"),
         "-L", "module-null-sink sink_name=null rate=44100",
         "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + dir_.path("pulse/native")});
  if (!waitfor("PulseAudio", "pulse/native")) return false;
  // The socket can be there before the server answers, so pactl is asked until it names the null
  // sink as the default.
  for (int i = 0; i < 100; ++i) {
    if (client("pactl info").find("Default Sink: null") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why_ = "PulseAudio does not answer";
  return false;
}

void Servers::killpulseaudio() {
  if (auto it = daemons_.find("pulseaudio"); it != daemons_.end()) {
    it->second->signal(SIGKILL);
    // Waits for the end, so that a new server can be started under the same name; the dead child
    // stays in daemons_ until then.
    it->second->wait(5);
  }
}

bool Servers::pipewire(bool withsink, bool pulse) {
  if (!why_.empty()) return false;
  if (!installed("pipewire") || !installed("pw-cli") || (withsink && !installed("wireplumber"))) {
    why_ = "no pipewire";
    return false;
  }
  // At info level PipeWire tells each client too slow for the graph; its Pulse server tells
  // each underrun of a stream at debug level.
  start("pipewire", {"env", "PIPEWIRE_DEBUG=3", "pipewire"});
  if (!waitfor("PipeWire", "pipewire-0")) return false;
  // Without a sink there is no session manager either, and `pulse` has no effect.
  if (!withsink) return true;
  start("wireplumber", {"wireplumber"});
  if (pulse) {
    if (!installed("pipewire-pulse")) {
      why_ = "no pipewire-pulse";
      return false;
    }
    std::filesystem::remove(dir_.path("pulse/native"));
    start("pipewire-pulse", {"env", "PIPEWIRE_DEBUG=2,mod.protocol-pulse:4", "pipewire-pulse"});
    if (!waitfor("PipeWire's Pulse server", "pulse/native")) return false;
  }
  // A sink of its own, for as long as PipeWire runs (not only while pw-cli does).
  const std::string sink =
      "pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=qz-null "
      "media.class=Audio/Sink object.linger=1 audio.position=[FL FR] audio.rate=44100 }'";
  for (int i = 0; i < 100; ++i) {
    // The output is ignored and the request repeated until the node is listed, as early ones may
    // come before PipeWire can serve them.
    client(sink);
    if (client("pw-cli ls Node").find("qz-null") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  why_ = "PipeWire took no sink";
  return false;
}

bool Servers::removesink() {
  // pw-cli lists each object as "id N, type ..." followed by its properties.
  const std::string nodes = client("pw-cli ls Node");
  const std::size_t name = nodes.find("node.name = \"qz-null\"");
  if (name == std::string::npos) return false;
  // A node's id stands above its properties, so the search goes backwards from the name. For "\tid
  // 42, type" the digits start 4 characters in and the comma is at 6, which gives a length of 2.
  const std::size_t id = nodes.rfind("\tid ", name);
  if (id == std::string::npos) return false;
  const std::string number = nodes.substr(id + 4, nodes.find(',', id) - id - 4);
  client("pw-cli destroy " + number);
  return client("pw-cli ls Node").find("qz-null") == std::string::npos;
}

bool Servers::weston(const std::string& xdisplay) {
  if (!why_.empty()) return false;
  if (!installed("weston")) {
    why_ = "no weston";
    return false;
  }
  // DISPLAY is set through env because start() gives each daemon the same environment, which has
  // no X display.
  auto& w = start("weston", {"env", "DISPLAY=" + xdisplay, "weston", "--backend=x11-backend.so",
                             "--socket=" + waylanddisplay(), "--idle-time=0", "--no-config",
                             "--width=800", "--height=600"});
  (void)w;
  if (!waitfor("weston", waylanddisplay())) return false;
  // Its socket comes before its output: a client is welcome once the shell is on its way.
  for (int i = 0; i < 300; ++i) {
    if (readfile(dir_.path("weston.err")).find("weston-desktop-shell") != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  why_ = "weston did not take its output";
  return false;
}

void Servers::killweston() {
  if (auto it = daemons_.find("weston"); it != daemons_.end()) {
    // SIGTERM lets weston close down by itself; if it is still there after 5 s, the destructor
    // ends it.
    it->second->signal(SIGTERM);
    it->second->wait(5);
  }
}

}  // namespace qz::test
