// The command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qz::platform {

struct Options {
  bool headless = false;
  std::optional<std::uint32_t> seed;
  std::string keys, trace, screenshot, wav, console;
  long long frames = 0;    // end after this frame; 0 = no end
  long long framems = 66;  // the base frame time
  std::string record;      // write the keys read as a key script
  int scale = 0;           // the window's whole factor; 0 = the largest that fits
  bool fullscreen = false;
  int volume = 100;        // percent of the speaker's full loudness
  bool help = false, version = false;
};

// Reads argv[1..]; false with a one-line reason naming the option when something is wrong.
bool parseoptions(int argc, char** argv, Options& out, std::string& error);

std::string usage();

}  // namespace qz::platform
