// Turns the speaker's timeline into sound. The PC's timer divides 1193182 Hz by a whole number,
// so each tone sounds at 1193182 / (1193182 / hz) Hz, as a square wave that starts high when the
// tone is asked for. The wave is band-limited (nothing above the sample rate's band can fold back
// into it, however high the tone) and softened a little, as a small speaker cone would.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/speaker.h"

namespace qz::platform {

constexpr int wavrate = 44100;

// The tone the speaker really makes for a request of hz.
double pitfrequency(int hz);

// Appends the samples from..to-1 (sample s sounds at s / samplerate seconds of game time) of
// the timeline `changes` (in time order) to `out`, at `volume` percent (0..100) of the speaker's
// full loudness. Any stretch can be rendered on its own: the result does not depend on how a run
// is cut into stretches.
void render(const std::vector<Change>& changes, std::int64_t from, std::int64_t to,
            int samplerate, std::vector<std::int16_t>& out, int volume = 100);

}  // namespace qz::platform
