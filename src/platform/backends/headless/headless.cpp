// The headless backend: no window and no sound device. Its clock is virtual and drawing takes
// no time on it, so a long game runs in moments.
#include "platform/core/backend.h"

namespace qz::platform {
namespace {

class Headless final : public Backend {
 public:
  explicit Headless(Micros start) : now_(start) {}
  Micros now() const override { return now_; }
  void waituntil(Micros t) override {
    if (t > now_) now_ = t;
  }
  bool waitkey() override { return false; }  // nobody is at a keyboard

 private:
  Micros now_;
};

}  // namespace

std::unique_ptr<Backend> makeheadless(Micros start) { return std::make_unique<Headless>(start); }

}  // namespace qz::platform
