// Shared helpers for the play tests: a fresh session with an empty field, and small readers of
// the panel and the speaker.
#pragma once

#include <algorithm>
#include <string>

#include "game/game_state.h"
#include "platform/host.h"
#include "platform/services.h"
#include "support/session.h"

namespace qz::test {

// A fresh headless session: blank screen, the game's state at its starting values, no bubbles.
inline void emptyfield() {
  qz::test::starttest();
  for (int i = 0; i < 50; i++) qz::stat[i] = 0;
  qz::rockunt = 0;  // the alien sign leaves thick lines behind: every drawing sets the width it needs
  qz::setlinestyle(0, 0, 3);
}

// The text of the console at (col, row), counted from 1, len cells long.
inline std::string cells(int col, int row, int len) {
  return qz::host::consoleline(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(len));
}

// How often the speaker was asked for this frequency in the session.
inline int toneswith(int hz) {
  const auto all = qz::host::tones();
  return static_cast<int>(
      std::count_if(all.begin(), all.end(), [hz](const qz::host::Tone& t) { return t.hz == hz; }));
}

// Pixels of the whole screen that are not black.
inline int litpixels() {
  const std::uint8_t* fb = qz::host::framebuffer();
  return static_cast<int>(std::count_if(fb, fb + qz::host::screenwidth * qz::host::screenheight,
                                        [](std::uint8_t c) { return c != 0; }));
}

// Pixels of the field, left of the side panel, that are not black.
inline int litfield() {
  int lit = 0;
  for (int yy = 0; yy < qz::host::screenheight; yy++)
    for (int xx = 0; xx < 560; xx++) lit += qz::host::pixel(xx, yy) != 0;
  return lit;
}

}  // namespace qz::test
