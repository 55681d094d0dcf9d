// The host side that tests see: a headless session, and what the speaker, the clock and the
// frame loop have done in it.
#include "platform/host.h"

#include "game/game_state.h"
#include "platform/core/runtime.h"
#include "platform/core/screen/screen.h"

namespace qz::host {

std::vector<Tone> tones() {
  std::vector<Tone> out;
  for (const auto& c : platform::runtime().speaker.timeline())
    out.push_back({static_cast<double>(c.t) / 1000.0, c.hz});
  return out;
}

double clockms() { return static_cast<double>(platform::runtime().backend->now()) / 1000.0; }

void typekeys(const std::vector<int>& codes) {
  auto& kb = platform::runtime().keyboard;
  for (int c : codes) kb.type(static_cast<std::uint8_t>(c));
}

long long framenumber() { return platform::runtime().frame; }

}  // namespace qz::host
