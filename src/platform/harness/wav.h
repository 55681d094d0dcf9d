// WAV files: mono, 16-bit, of what the speaker played.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/harness/outfile.h"
#include "platform/core/speaker.h"

namespace qz::platform {

// Renders the timeline from time 0 to `end`, at `volume` percent, into an open output file and
// commits it: the same samples that the sound card was given.
bool writewav(OutFile& out, const std::vector<Change>& changes, Micros end, std::string& error,
              int volume = 100);

}  // namespace qz::platform
