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
  bool help = false, version = false;
};

// Reads argv[1..]; false with a one-line reason naming the option when something is wrong.
bool parseoptions(int argc, char** argv, Options& out, std::string& error);

std::string usage();

}  // namespace qz::platform
