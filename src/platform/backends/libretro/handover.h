// A body of code that blocks (the game, waiting on its clock or for a key) run as a cooperative
// thread: resume() runs it until it calls yield(), and yield() returns when it is resumed again.
// Only one of the two sides runs at any moment, so they share state without locks of their own;
// each hand-over is the other side's happens-before.
//
// Destroyed while the body is parked in yield(), the handover wakes it once more and yield()
// throws Handover::Stopped, which unwinds the body to its start and ends the thread there.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace qz::platform {

class Handover {
 public:
  struct Stopped {};  // thrown by yield() as the handover goes; not an std::exception

  explicit Handover(std::function<void()> body);
  ~Handover();
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;

  // Runs the body (the first time from its start) until it yields or returns. Returns whether
  // it can be resumed again; an exception the body let out is thrown here, once.
  bool resume();
  // In the body: hands control back to the resume() that ran it.
  void yield();
  bool finished() const { return finished_; }

 private:
  void wait(bool bodysturn);

  std::function<void()> body_;
  std::mutex mutex_;
  std::condition_variable turn_;
  bool bodysturn_ = false;
  bool stopping_ = false;
  bool finished_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace qz::platform
