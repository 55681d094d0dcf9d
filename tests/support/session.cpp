#include "support/session.h"

#include <memory>

#include "game/game_state.h"
#include "platform/core/runtime.h"
#include "platform/core/screen/screen.h"

namespace qz::test {
namespace {

// The headless clock, with nobody at the keyboard: a test that runs out of keys hears of it.
class TestBackend final : public platform::Backend {
 public:
  platform::Micros now() const override { return now_; }
  void waituntil(platform::Micros t) override {
    if (t > now_) now_ = t;
  }
  bool waitkey() override { throw OutOfKeys(); }

 private:
  platform::Micros now_ = 0;
};

}  // namespace

void starttest() {
  qz::resetstate();
  platform::resetscreen();
  auto r = std::make_unique<platform::Runtime>();
  r->backend = std::make_unique<TestBackend>();
  r->seed = 1;
  platform::install(std::move(r));
}

}  // namespace qz::test
