// The PC's keyboard as every source of keys sees it: the keys that type a code of their own
// (Escape, Enter, the cursor block, F1..F10), the keypad that is the cursor block without Num
// Lock, Ctrl with a letter, and the characters a PC can type. The desktop's window and the web
// page each name their keys in their own way and map them through these, so that the same key
// types the same code on both.
#pragma once

#include <cstdint>
#include <optional>

namespace qz::platform {

enum class PcKey {
  escape, enter, backspace, tab,
  up, down, left, right, home, end, pgup, pgdn, ins, del,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10,
};

struct PcCode {
  std::uint8_t code;
  bool extended;  // reads as 0, then code
};

PcCode pccode(PcKey key);

// The keypad's digit d (0..9), or its point (d = 10), with Num Lock off: the key of the cursor
// block it stands for; nothing for 5.
std::optional<PcKey> keypadcursor(int d);

// Ctrl with the letter of the layout `letter` ('a'..'z' or 'A'..'Z'): the control codes 1..26.
std::optional<std::uint8_t> controlcode(char32_t letter);

// A character typed: one of plain ASCII from space to '~', as the PC's keyboard has; anything
// else is not typed.
std::optional<std::uint8_t> charcode(char32_t c);

}  // namespace qz::platform
