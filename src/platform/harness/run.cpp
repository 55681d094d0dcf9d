// The program's entry: read the command line, check every file before anything starts, start a
// backend, play the game, and write the files the options asked for when the run ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <ctime>
#include <new>
#include <optional>
#include <vector>

#include "game/game.h"
#include "platform/host.h"
#include "platform/harness/ending.h"
#include "platform/harness/keyscript.h"
#include "platform/harness/options.h"
#include "platform/harness/outfile.h"
#include "platform/harness/quote.h"
#include "platform/core/runtime.h"
#include "platform/core/screen/screen.h"
#include "platform/harness/wav.h"

namespace qz::host {
namespace {

using platform::OutFile;

using platform::say;

// The longest key script read: a recording of days of play is far shorter.
constexpr std::size_t longestscript = 64 << 20;

// Reads a key script ("-": standard input), up to the limit, parsing it as it comes.
bool readscript(const std::string& path, platform::Script& script, std::string& error) {
  const bool in = path == "-";
  const std::string shown = in ? "standard input" : path;
  int fd = 0;
  if (in && platform::wasclosed(0)) {
    error = shown + ": cannot read: it was closed when the program started";
    return false;
  }
  if (!in) {
    // A FIFO by its name waits for its writer as an output's waits for its reader, and a
    // stop ends the wait. (/dev/stdin and the like name a pipe that is there already.)
    struct stat st {};
    if (::lstat(platform::followlinks(path).c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
      fd = platform::openfifo(path, false);
    } else {
      do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      } while (fd < 0 && errno == EINTR && platform::stopsignal() == 0);
    }
    if (fd < 0) {
      error = shown + ": cannot read: " + std::strerror(errno);
      return false;
    }
  }
  struct stat st {};
  const bool got = ::fstat(fd, &st) == 0;
  if (got && S_ISDIR(st.st_mode)) {
    if (!in) ::close(fd);
    error = shown + ": cannot read: " + std::strerror(EISDIR);
    return false;
  }
  platform::ScriptReader reader(shown);
  std::vector<char> buf(1 << 16);
  std::size_t total = 0;
  bool parsed = true;
  int err = 0;
  // A pipe, a FIFO or a terminal may keep the reader waiting, and a stop ends the wait: one
  // opened here is read without blocking, standard input (shared with others) once it polls.
  const bool waits = !got || !S_ISREG(st.st_mode);
  if (waits && !in) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  while (platform::stopsignal() == 0) {
    if (waits && in && !platform::waitabit(fd)) continue;
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      platform::waitabit(fd);
      continue;
    }
    if (n < 0) err = errno;
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
    if (total > longestscript) {
      if (!in) ::close(fd);
      error = shown + ": a key script may be at most 64 MiB";
      return false;
    }
    if (!reader.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)), error)) {
      parsed = false;
      break;
    }
  }
  if (!in) ::close(fd);
  if (err != 0) {
    error = shown + ": cannot read: " + std::strerror(err);
    return false;
  }
  return parsed && reader.finish(script, error);
}

// One file may not have two roles: the key script and an output, or two outputs. A character
// device (/dev/null, a terminal) takes what each output writes in turn, and is let be.
bool onerole(const platform::Options& opt, std::string& error) {
  struct Role {
    const char* option;
    const std::string* path;
    bool output;
  };
  const Role roles[] = {{"--keys", &opt.keys, false},      {"--trace", &opt.trace, true},
                        {"--screenshot", &opt.screenshot, true}, {"--wav", &opt.wav, true},
                        {"--console", &opt.console, true}, {"--record", &opt.record, true}};
  std::vector<std::pair<const Role*, platform::FileId>> seen;
  for (const Role& r : roles) {
    if (r.path->empty()) continue;
    const auto id = platform::identify(*r.path, r.output);
    if (!id) continue;  // it cannot be had; opening it says why
    for (const auto& [other, oid] : seen) {
      if (oid == *id && !id->chardev) {
        error = std::string(other->option) + " and " + r.option + " name the same file (" +
                *other->path + (*other->path == *r.path ? "" : ", " + *r.path) + ")";
        return false;
      }
    }
    seen.emplace_back(&r, *id);
  }
  return true;
}

std::string consoletext() {
  std::string s;
  for (int row = 1; row <= 30; ++row) {
    s += platform::consolerow(row);
    s += '\n';
  }
  return s;
}

int runonce(int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor would be the next file's.
  if (!platform::openclosedstandard()) {
    say("/dev/null: cannot be opened in place of a closed standard descriptor");
    return 2;
  }
  qz::resetstate();
  platform::resetscreen();
  platform::install(std::make_unique<platform::Runtime>());

  platform::Options opt;
  std::string error;
  if (!platform::parseoptions(argc, argv, opt, error)) {
    say(error);
    return 2;
  }
  if (opt.help) {
    std::fputs(platform::usage().c_str(), stdout);
    return 0;
  }
  if (opt.version) {
    std::printf("quazzles %s\n", QZ_VERSION);
    return 0;
  }

  // From here a signal stops the run: nothing is written, and no temporary file is left.
  platform::StopSignals signals;
  auto stopped = [&]() -> std::optional<int> {
    const int sig = platform::stopsignal();
    if (sig == 0) return std::nullopt;
    return 128 + sig;
  };

  if (!onerole(opt, error)) {
    say(error);
    return 2;
  }

  platform::Script script;
  if (!opt.keys.empty()) {
    const bool read = readscript(opt.keys, script, error);
    if (auto s = stopped()) return *s;
    if (!read) {
      say(error);
      return 2;
    }
  }

  // Every output is opened now (a temporary file beside a regular file, or the device, FIFO
  // or pipe itself), so that a name that cannot be written stops the program before it starts.
  auto rt = std::make_unique<platform::Runtime>();
  OutFile console, screenshot;
  if (!opt.trace.empty()) {
    rt->trace = std::make_unique<platform::TraceWriter>();
    if (!rt->trace->open(opt.trace, error)) {
      if (auto s = stopped()) return *s;
      say(error);
      return 2;
    }
  }
  if (!opt.wav.empty()) {  // written as the run goes, from each frame's end
    rt->wav = std::make_unique<platform::WavWriter>(opt.volume);
    if (!rt->wav->open(opt.wav, error)) {
      if (auto s = stopped()) return *s;
      say(error);
      return 2;
    }
  }
  for (auto [file, path] : {std::pair{&console, &opt.console},
                            std::pair{&screenshot, &opt.screenshot}}) {
    if (!path->empty() && !file->open(*path, error)) {
      if (auto s = stopped()) return *s;
      say(error);
      return 2;
    }
  }

  // A recording names the seed in its first line, so the seed is settled before it starts.
  rt->seed = opt.seed ? opt.seed : script.seed;
  if (!opt.record.empty()) {
    if (!rt->seed) rt->seed = static_cast<std::uint32_t>(std::time(nullptr));
    rt->recorder = std::make_unique<platform::Recorder>();
    if (!rt->recorder->open(opt.record, *rt->seed, error)) {
      if (auto s = stopped()) return *s;
      say(error);
      return 2;
    }
  }
  if (auto s = stopped()) return *s;

  rt->backend = platform::makebackend(opt.headless ? "headless" : "", opt, error);
  if (!rt->backend) {
    if (rt->recorder) rt->recorder->discard();
    if (auto s = stopped()) return *s;
    say(error);
    return 1;
  }
  rt->baseframe = opt.framems * 1000;
  rt->lastframe = opt.frames;
  rt->keephistory = false;
  rt->script.load(std::move(script.keys));
  platform::install(std::move(rt));
  platform::Runtime& r = platform::runtime();

  int status = 0;
  try {
    qz::main();
  } catch (const Left& left) {
    status = left.status;
  }
  r.backend->finish();
  // Whatever the backend held (a window, a sound device) goes now; the clock stays readable.
  // (Before the outputs are written: nothing after they are in place can fail the run.)
  r.backend = platform::makeheadless(r.backend->now());

  // Stopped by a signal: nothing is written (the outputs' temporary files go with them), and
  // every old file stays as it was.
  if (auto s = stopped()) {
    if (r.recorder) r.recorder->discard();
    r.trace.reset();
    r.recorder.reset();
    r.wav.reset();
    return *s;
  }

  // The run is over: write what was asked for, each output whole under its hidden name first.
  // Only when every one is whole, and no signal has come, are they put in place, all of them
  // at once: a run that fails or is stopped leaves every old file as it was. Once the first is
  // renamed a signal stops nothing more, and the run ends with its own status.
  bool ok = true;
  auto check = [&](bool written) {
    if (!written) {
      if (!error.empty() && platform::stopsignal() == 0) say(error);
      ok = false;
    }
  };
  if (r.trace) check(r.trace->finish(error));
  if (console.isopen()) check(console.write(consoletext()) && console.finish(error));
  if (r.wav) check(r.wav->finish(r.speaker, r.backend->now(), error));
  if (r.recorder) check(r.recorder->close(error));
  if (screenshot.isopen()) check(platform::writepng(screenshot, error));
  if (ok && platform::stopsignal() == 0) {
    check(platform::placeall({r.trace ? &r.trace->file() : nullptr, &console,
                              r.wav ? &r.wav->file() : nullptr,
                              r.recorder ? &r.recorder->file() : nullptr, &screenshot},
                             error));
  }
  r.trace.reset();
  r.recorder.reset();
  r.wav.reset();
  if (auto s = stopped()) return *s;
  if (!ok) return 2;
  return status;
}

}  // namespace

namespace {

void sayoutofmemory() {
  static constexpr char line[] = "quazzles: out of memory\n";
  if (::write(2, line, sizeof line - 1) < 0) {
    // nowhere to say it
  }
}

// So short of memory that the C++ runtime could not even make the exception that says so (its
// own reserve for that is taken at the start, and may not have been had): the run ends as any
// that runs out of memory, not with an abort. Any other end of the program's is left as it is.
std::terminate_handler runtimeterminate = nullptr;
[[noreturn]] void terminated() {
  if (!std::current_exception()) {
    if (void* probe = std::malloc(64 * 1024)) {
      std::free(probe);
    } else {
      platform::removetemps();
      sayoutofmemory();
      std::_Exit(2);
    }
  }
  if (runtimeterminate) runtimeterminate();
  std::abort();
}

}  // namespace

int run(int argc, char** argv) {
  runtimeterminate = std::set_terminate(terminated);
  try {
    return runonce(argc, argv);
  } catch (const std::bad_alloc&) {
    // Out of memory, wherever it ran out: the run ends like any that fails, with nothing
    // written and no temporary file left. What is done here needs no memory of its own.
    try {
      platform::Runtime& r = platform::runtime();
      r.trace.reset();
      r.recorder.reset();
      r.wav.reset();
      // Whatever the backend held goes; the clock stays readable.
      if (r.backend) r.backend = platform::makeheadless(r.backend->now());
    } catch (const std::bad_alloc&) {
      // not even that: the temporary files go all the same
    }
    platform::removetemps();
    sayoutofmemory();
    return 2;
  }
}

}  // namespace qz::host
