#include "platform/backends/libretro/handover.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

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
    : body_(std::move(body)), stacksize_(stack)
#ifndef _WIN32
      , stack_(new char[stack])
#endif
{
}

Handover::~Handover() {
  if (started_ && !finished_) {
    stopping_ = true;
    try {
      resume();
    } catch (...) {  // the body's own failure while it unwinds: nothing to tell it to
    }
  }
#ifdef _WIN32
  if (self_) DeleteFiber(self_);
#endif
}

void Handover::run() {
  try {
    body_();
  } catch (const Stopped&) {
  } catch (...) {
    failure_ = std::current_exception();
  }
  finished_ = true;
  tocaller(true);
}

#ifdef _WIN32
// A fibre runs on a thread that is a fibre itself: the thread that resumes the body becomes one
// for the switch (unless it already was) and is a plain thread again once the body yields.
void __stdcall Handover::entry(void* self) { static_cast<Handover*>(self)->run(); }

void Handover::tobody() {
  const bool wasfibre = IsThreadAFiber();
  caller_ = wasfibre ? GetCurrentFiber() : ConvertThreadToFiber(nullptr);
  if (!caller_) throw std::runtime_error("the thread cannot switch to the game's fibre");
  inbody_ = true;
  SwitchToFiber(self_);
  inbody_ = false;
  if (!wasfibre) ConvertFiberToThread();
}

void Handover::tocaller(bool) { SwitchToFiber(caller_); }
#else
// makecontext passes ints: the handover's address comes in two halves.
void Handover::entry(unsigned hi, unsigned lo) {
  auto* self = reinterpret_cast<Handover*>((static_cast<std::uintptr_t>(hi) << 16 << 16) | lo);
#if QZ_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &self->callerbottom_, &self->callersize_);
#endif
  self->run();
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
#endif

bool Handover::resume() {
  if (finished_) return false;
  if (inbody_) throw std::logic_error("the body resumed itself");
  if (!started_) {
#ifdef _WIN32
    self_ = CreateFiberEx(stacksize_, stacksize_, FIBER_FLAG_FLOAT_SWITCH, &Handover::entry, this);
    if (!self_) throw std::runtime_error("no fibre for the game");
    started_ = true;
#else
    started_ = true;
    getcontext(&self_);
    self_.uc_stack.ss_sp = stack_.get();
    self_.uc_stack.ss_size = stacksize_;
    self_.uc_link = nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(this);
    makecontext(&self_, reinterpret_cast<void (*)()>(&Handover::entry), 2,
                static_cast<unsigned>(address >> 16 >> 16), static_cast<unsigned>(address));
#endif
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
