// The program's entry: read the command line, check every file before anything starts, start a
// backend, play the game, and write the files the options asked for when the run ends.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "game/game.h"
#include "platform/host.h"
#include "platform/harness/keyscript.h"
#include "platform/harness/options.h"
#include "platform/harness/outfile.h"
#include "platform/core/runtime.h"
#include "platform/core/screen/screen.h"
#include "platform/harness/wav.h"

namespace qz::host {
namespace {

using platform::OutFile;

void say(const std::string& line) { std::fprintf(stderr, "quazzles: %s\n", line.c_str()); }

bool readall(const std::string& path, std::string& text, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": is a folder";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot read";
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) {
    error = path + ": cannot read";
    return false;
  }
  text = s.str();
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

}  // namespace

int run(int argc, char** argv) {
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

  platform::Script script;
  if (!opt.keys.empty()) {
    std::string text;
    if (!readall(opt.keys, text, error) || !platform::parsescript(text, opt.keys, script, error)) {
      say(error);
      return 2;
    }
  }

  // Every output is made now, as a temporary file beside its name, so that a name that
  // cannot be written stops the program before it starts.
  auto rt = std::make_unique<platform::Runtime>();
  OutFile wav, console, screenshot;
  if (!opt.trace.empty()) {
    rt->trace = std::make_unique<platform::TraceWriter>();
    if (!rt->trace->open(opt.trace, error)) {
      say(error);
      return 2;
    }
  }
  for (auto [file, path] : {std::pair{&wav, &opt.wav}, std::pair{&console, &opt.console},
                            std::pair{&screenshot, &opt.screenshot}}) {
    if (!path->empty() && !file->open(*path, error)) {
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
      say(error);
      return 2;
    }
  }

  rt->backend = platform::makebackend(opt.headless ? "headless" : "", opt, error);
  if (!rt->backend) {
    if (rt->recorder) rt->recorder->discard();
    say(error);
    return 1;
  }
  rt->baseframe = opt.framems * 1000;
  rt->lastframe = opt.frames;
  rt->keephistory = !opt.wav.empty();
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

  // The run is over: write what was asked for.
  bool ok = true;
  auto check = [&](bool written) {
    if (!written) {
      say(error);
      ok = false;
    }
  };
  if (r.trace) check(r.trace->commit(error));
  if (console.isopen()) check(console.write(consoletext()) && console.commit(error));
  if (wav.isopen())
    check(platform::writewav(wav, r.speaker.timeline(), r.backend->now(), error, opt.volume));
  if (r.recorder) check(r.recorder->close(error));
  if (screenshot.isopen()) {
    screenshot.discard();
    check(platform::writepng(opt.screenshot, error));
  }
  r.trace.reset();
  // Whatever the backend held (a window, a sound device) goes now; the clock stays readable.
  r.backend = platform::makeheadless(r.backend->now());
  if (!ok) return 2;
  return status;
}

}  // namespace qz::host
