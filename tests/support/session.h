// A headless test session: the game's own state and the platform's, with a virtual clock that a
// wait moves forward at once, and a keyboard that gives up when no key is left to type.
#pragma once

#include <stdexcept>

namespace qz::test {

// Thrown by getch in a test session when no key is waiting and none is left to type.
struct OutOfKeys : std::runtime_error {
  OutOfKeys() : std::runtime_error("no key left") {}
};

// Blank screen and console, clock at 0 ms, empty speaker timeline, no keys, generator seeded
// with 1, default base frame time, no trace. Resets the game state too.
void starttest();

}  // namespace qz::test
