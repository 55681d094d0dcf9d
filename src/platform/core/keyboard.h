// The keyboard buffer: PC key codes in the order they were typed. An extended key (arrows,
// F1..F10, Home, End, PgUp, PgDn, Ins, Del) is one entry that reads as 0 and then its scan code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

#include "platform/core/state.h"

namespace qz::platform {

namespace scan {
constexpr std::uint8_t f1 = 59, f10 = 68;
constexpr std::uint8_t home = 71, up = 72, pgup = 73, left = 75, right = 77, end = 79, down = 80,
                       pgdn = 81, ins = 82, del = 83;
}  // namespace scan

class Keyboard {
 public:
  static constexpr std::size_t biosroom = 15;  // what a real keyboard can queue

  void type(std::uint8_t code) { push({code, false}); }
  void typeextended(std::uint8_t scancode) { push({scancode, true}); }
  // A key from the keyboard itself: dropped, as the BIOS would, when 15 keys are waiting.
  bool typelimited(std::uint8_t code, bool extended);

  bool waiting() const { return !keys_.empty(); }
  std::size_t keys() const { return keys_.size(); }  // entries, an extended key counting once
  std::uint8_t get();                                 // only when waiting()
  // Only when waiting(): the code of the entry that get() reads from (an extended key's scan
  // code), and whether get() gives the 0 that an extended key begins with.
  std::uint8_t nextcode() const { return keys_.front().code; }
  bool nextiszero() const { return keys_.front().extended; }
  void clear() { keys_.clear(); }

  // Keys typed since the start, those dropped not counted; and the one typed `back` keys
  // before the last (0: the last), as it was typed, while it is still waiting.
  std::uint64_t typed() const { return typed_; }
  std::pair<std::uint8_t, bool> typedback(std::size_t back) const {
    const Key& k = keys_[keys_.size() - 1 - back];
    return {k.code, k.extended};
  }

  // A state holds this many waiting keys at most (a real keyboard queues 15).
  static constexpr std::size_t savedroom = 32;
  void save(StateWriter& w) const;
  void load(StateReader& r);

 private:
  struct Key {
    std::uint8_t code;
    bool extended;  // reads as 0, then code
  };
  void push(Key k) {
    keys_.push_back(k);
    ++typed_;
  }
  std::deque<Key> keys_;
  std::uint64_t typed_ = 0;
};

}  // namespace qz::platform
