#include "platform/backends/libretro/handover.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QZ_ASAN 1
#endif
#if QZ_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace qz::platform {

Handover::Handover(std::function<void()> body, std::size_t stack)
    : body_(std::move(body)), stack_(new char[stack]), stacksize_(stack) {}

Handover::~Handover() {
  if (!started_ || finished_) return;
  stopping_ = true;
  try {
    resume();
  } catch (...) {  // the body's own failure while it unwinds: nothing to tell it to
  }
}

// makecontext passes ints: the handover's address comes in two halves.
void Handover::entry(unsigned hi, unsigned lo) {
  auto* self = reinterpret_cast<Handover*>((static_cast<std::uintptr_t>(hi) << 16 << 16) | lo);
#if QZ_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &self->callerbottom_, &self->callersize_);
#endif
  try {
    self->body_();
  } catch (const Stopped&) {
  } catch (...) {
    self->failure_ = std::current_exception();
  }
  self->finished_ = true;
  self->tocaller(true);
}

void Handover::tobody() {
#if QZ_ASAN
  __sanitizer_start_switch_fiber(&fakestack_, stack_.get(), stacksize_);
#endif
  inbody_ = true;
  swapcontext(&caller_, &self_);
  inbody_ = false;
#if QZ_ASAN
  __sanitizer_finish_switch_fiber(fakestack_, nullptr, nullptr);
#endif
}

void Handover::tocaller(bool last) {
#if QZ_ASAN
  void* fake = nullptr;
  __sanitizer_start_switch_fiber(last ? nullptr : &fake, callerbottom_, callersize_);
  swapcontext(&self_, &caller_);
  __sanitizer_finish_switch_fiber(fake, &callerbottom_, &callersize_);
#else
  (void)last;
  swapcontext(&self_, &caller_);
#endif
}

bool Handover::resume() {
  if (finished_) return false;
  if (inbody_) throw std::logic_error("the body resumed itself");
  if (!started_) {
    started_ = true;
    getcontext(&self_);
    self_.uc_stack.ss_sp = stack_.get();
    self_.uc_stack.ss_size = stacksize_;
    self_.uc_link = nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(this);
    makecontext(&self_, reinterpret_cast<void (*)()>(&Handover::entry), 2,
                static_cast<unsigned>(address >> 16 >> 16), static_cast<unsigned>(address));
  }
  tobody();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return !finished_;
}

void Handover::yield() {
  tocaller(false);
  if (stopping_) throw Stopped{};
}

}  // namespace qz::platform
