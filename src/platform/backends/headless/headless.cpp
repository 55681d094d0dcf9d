// The headless backend: no window and no sound device. Its clock is virtual and drawing takes
// no time on it, so a long game runs in moments.
#include "platform/core/backend.h"
#include "platform/harness/ending.h"
#include "platform/host.h"

namespace qz::platform {
namespace {

class Headless final : public Backend {
 public:
  explicit Headless(Micros start) : now_(start) {}
  Micros now() const override { return now_; }
  void waituntil(Micros t) override {
    stopifasked();
    if (t > now_) now_ = t;
  }
  bool waitkey() override {  // nobody is at a keyboard
    stopifasked();
    return false;
  }

 private:
  // A signal has asked the run to stop: it ends here, and the run writes nothing.
  static void stopifasked() {
    if (const int sig = stopsignal()) throw host::Left(128 + sig);
  }
  Micros now_;
};

}  // namespace

std::unique_ptr<Backend> makeheadless(Micros start) { return std::make_unique<Headless>(start); }

}  // namespace qz::platform
