// What the game keeps true from one frame to the next, checked by the soak and the fuzzer after
// every frame.
#pragma once

#include <string>

#include "game/game_state.h"

namespace qz::proof {

// Empty when every invariant holds, otherwise what is wrong.
inline std::string brokeninvariant() {
  auto num = [](long v) { return std::to_string(v); };
  if (p < 1 || p > 8) return "direction p = " + num(p);
  int live = 0;
  for (int i = 0; i < 50; ++i) {
    if (stat[i] != 0 && stat[i] != 10 && stat[i] != 20 && stat[i] != 40)
      return "bubble " + num(i) + " has radius " + num(stat[i]);
    if (stat[i] != 0 && i >= 40) return "bubble slot " + num(i) + " is past the 40 in use";
    if (stat[i] != 0) ++live;
  }
  // The closing sequence puts rockunt back for the next game and leaves the last field's
  // bubbles to the next level set-up, so the count holds only while a game goes on.
  if (endofgame == 0 && live != rockunt)
    return num(live) + " bubbles live, rockunt = " + num(rockunt);
  int flying = 0;
  for (int i = 0; i < 5; ++i) {
    if (fc[i] < 0) return "shot " + num(i) + " has life " + num(fc[i]);
    if (fc[i] > 0) ++flying;
  }
  if (flying != fircount) return num(flying) + " shots fly, fircount = " + num(fircount);
  if (x < 10 || x > 540 || y < 10 || y > 450)
    return "ship at (" + num(x) + ", " + num(y) + ")";
  return {};
}

}  // namespace qz::proof
