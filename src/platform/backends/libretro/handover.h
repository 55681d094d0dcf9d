// A body of code that blocks (the game, waiting on its clock or for a key) run as a coroutine
// on a stack of its own: resume() runs it until it calls yield(), and yield() returns when it is
// resumed again. The two sides take turns on the caller's thread, so a hand-over costs no more
// than a switch of stacks (no other thread to wake, whatever the machine's load), and they share
// state without locks.
//
// Destroyed while the body is parked in yield(), the handover resumes it once more and yield()
// throws Handover::Stopped, which unwinds the body to its start and ends it there.
//
// The stacks are switched with the system's own means: a ucontext on Linux, a fibre on Windows.
#pragma once

#ifndef _WIN32
#include <ucontext.h>
#endif

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace qz::platform {

class Handover {
 public:
  struct Stopped {};  // thrown by yield() as the handover goes; not an std::exception

  explicit Handover(std::function<void()> body, std::size_t stack = 1 << 20);
  ~Handover();
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;

  // Runs the body (the first time from its start) until it yields or returns. Returns whether
  // it can be resumed again; an exception the body let out is thrown here, once.
  bool resume();
  // In the body: hands control back to the resume() that ran it.
  void yield();
  bool finished() const { return finished_; }
  bool running() const { return inbody_; }

 private:
#ifdef _WIN32
  static void __stdcall entry(void* self);
#else
  static void entry(unsigned hi, unsigned lo);
#endif
  void run();
  void tobody();
  void tocaller(bool last);

  std::function<void()> body_;
  std::size_t stacksize_;
#ifdef _WIN32
  void* caller_ = nullptr;  // the fibre that resumed the body
  void* self_ = nullptr;    // the body's fibre
#else
  std::unique_ptr<char[]> stack_;
  ucontext_t caller_{}, self_{};
#endif
  bool started_ = false, finished_ = false, stopping_ = false, inbody_ = false;
  std::exception_ptr failure_;
  // The sanitizer's view of the two stacks (unused without it).
  const void* callerbottom_ = nullptr;
  std::size_t callersize_ = 0;
  void* fakestack_ = nullptr;
};

}  // namespace qz::platform
