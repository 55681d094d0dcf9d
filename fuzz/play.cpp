// Any bytes as the keys of a headless game, for a few thousand frames at most: every start-up,
// menu, pause, key definition and speed entry the bytes reach. The game's invariants are checked
// after every frame.
//
// The first two bytes seed the game; then every two bytes are one key: the low four bits of the
// first are the frames to wait before it, bit 4 types it just after that frame has read its
// own key, bit 5 makes it an extended key; the second byte is its code. A game that waits for a
// key gets the next one at once; when none is left, the run ends, and so it does 100 frames after
// the last key's frame.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "platform/host.h"
#include "platform/core/runtime.h"
#include "platform/core/screen/screen.h"
#include "soak/invariants.h"

namespace {

using qz::platform::Micros;

constexpr long long lastframe = 3000, afterlastkey = 100;

class Checked final : public qz::platform::Backend {
 public:
  Micros now() const override { return clock_->now(); }
  void waituntil(Micros t) override { clock_->waituntil(t); }
  bool waitkey() override { return false; }
  void frameended(long long frame) override {
    const std::string broken = qz::proof::brokeninvariant();
    if (broken.empty()) return;
    std::fprintf(stderr, "frame %lld: %s\n", frame, broken.c_str());
    std::abort();
  }

 private:
  std::unique_ptr<qz::platform::Backend> clock_ = qz::platform::makeheadless();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::vector<qz::platform::ScriptKey> keys;
  long long frame = 1;
  for (std::size_t i = 2; i + 1 < size; i += 2) {
    frame += data[i] & 15;
    keys.push_back({frame, (data[i] & 16) != 0, data[i + 1], (data[i] & 32) != 0});
  }
  qz::resetstate();
  qz::platform::resetscreen();
  auto rt = std::make_unique<qz::platform::Runtime>();
  rt->backend = std::make_unique<Checked>();
  rt->seed = static_cast<std::uint32_t>(data[0] | data[1] << 8);
  rt->lastframe = std::min(lastframe, frame + afterlastkey);
  rt->keephistory = (data[0] & 1) != 0;
  rt->script.load(std::move(keys));
  qz::platform::install(std::move(rt));
  try {
    qz::main();
  } catch (const qz::host::Left&) {
  }
  qz::platform::install(nullptr);
  return 0;
}
