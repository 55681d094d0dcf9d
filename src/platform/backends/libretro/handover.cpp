#include "platform/backends/libretro/handover.h"

#include <utility>

namespace qz::platform {

Handover::Handover(std::function<void()> body) : body_(std::move(body)) {}

Handover::~Handover() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    bodysturn_ = true;
  }
  turn_.notify_all();
  thread_.join();
}

void Handover::wait(bool bodysturn) {
  std::unique_lock lock(mutex_);
  turn_.wait(lock, [&] { return bodysturn_ == bodysturn; });
}

bool Handover::resume() {
  if (finished_) return false;
  {
    std::lock_guard lock(mutex_);
    bodysturn_ = true;
  }
  if (!thread_.joinable()) {
    thread_ = std::thread([this] {
      wait(true);
      try {
        body_();
      } catch (const Stopped&) {
      } catch (...) {
        failure_ = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        finished_ = true;
        bodysturn_ = false;
      }
      turn_.notify_all();
    });
  } else {
    turn_.notify_all();
  }
  wait(false);
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return !finished_;
}

void Handover::yield() {
  {
    std::lock_guard lock(mutex_);
    bodysturn_ = false;
  }
  turn_.notify_all();
  wait(true);
  if (stopping_) throw Stopped{};
}

}  // namespace qz::platform
