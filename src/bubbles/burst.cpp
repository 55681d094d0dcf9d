// A shot has met bubble d: points, sparks and a crackle, and then either the end of a small
// bubble or a split into two halves that grow back through rings.
#include "bubbles/bubbles.h"
#include "game/field.h"
#include "game/game.h"
#include "game/game_state.h"
#include "platform/services.h"

namespace qz {

void busted() {
  Int sx = 0;
  Int sy = 0;
  Int ar = 0;
  Int br = 0;

  cflag += 0.5f;  // every hit quickens the heartbeat

  if (stat[d] == 40) score += 20;
  if (stat[d] == 20) score += 10;
  if (stat[d] == 10) score += 5;
  scorebox();

  fc[f] = 0;
  fircount -= 1;
  setcolor(0);
  setlinestyle(0, 0, 1);
  line(n[f], m[f], n[f], static_cast<Int>(m[f] + 1));
  circle(a[d], b[d], stat[d]);

  // nine fragments from the centre, each axis at 1 or 2 pixels a step either way
  for (e = 0; e < 9; e++) {
    srx[e] = static_cast<Float>(random(2) + 1);
    sx = static_cast<Int>(random(2) + 1);
    if (sx == 1) srx[e] = -srx[e];
    sxx[e] = a[d];
    sry[e] = static_cast<Float>(random(2) + 1);
    sy = static_cast<Int>(random(2) + 1);
    if (sy == 1) sry[e] = -sry[e];
    syy[e] = b[d];
  }

  for (f = 0; f < 5; f++) {
    if (soundon == 1) {
      sound(static_cast<std::uint16_t>(random(180) + 30));
      delay(1);
      nosound();
    }
  }

  // A spark runs along the fragments, one drawn while the one before is wiped.
  for (f = 0; f < 11; f++) {
    for (e = 0; e < 7; e++) {
      setcolor(col);
      line(static_cast<Int>(sxx[e]), static_cast<Int>(syy[e]), static_cast<Int>(sxx[e] + 1),
           static_cast<Int>(syy[e] + 1));
      sxx[e + 1] += srx[e + 1];
      syy[e + 1] += sry[e + 1];
      delay(static_cast<std::uint16_t>(speeder / 75));
      if (e >= 1) {
        setcolor(0);
        line(static_cast<Int>(sxx[e - 1]), static_cast<Int>(syy[e - 1]),
             static_cast<Int>(sxx[e - 1] + 1), static_cast<Int>(syy[e - 1] + 1));
      }
    }
    setcolor(0);
    line(static_cast<Int>(sxx[6]), static_cast<Int>(syy[6]), static_cast<Int>(sxx[6] + 1),
         static_cast<Int>(syy[6] + 1));
  }

  if (stat[d] == 10) {
    rockunt -= 1;
    stat[d] = 0;
    return;
  }

  // The kept half stays in its slot, moved left by the new radius; the twin takes the lowest
  // free slot at the old centre and flies off at 5..9 on each axis in a random direction.
  rockunt += 1;
  stat[d] = static_cast<Int>(stat[d] / 2);
  a[d] -= stat[d];
  for (e = 0; e < 40; e++) {
    if (stat[e] == 0) break;
  }
  stat[e] = stat[d];
  a[e] = static_cast<Int>(a[d] + stat[d]);
  b[e] = b[d];
  ar = random(2);
  br = random(2);
  aa[e] = static_cast<Int>(random(5) + 5);
  if (ar == 1) aa[e] = static_cast<Int>(-aa[e]);
  bb[e] = static_cast<Int>(random(5) + 5);
  if (br == 0) bb[e] = static_cast<Int>(-bb[e]);

  for (g = 0; g < stat[d]; g += 2) {
    setcolor(col);
    circle(a[e], b[e], g);
    circle(a[d], b[d], g);
    setcolor(0);
    circle(a[d], b[d], g);
    circle(a[e], b[e], g);
    delay(static_cast<std::uint16_t>(speeder / 20));
  }
  setcolor(col);
  circle(a[d], b[d], stat[d]);
  circle(a[e], b[e], stat[e]);
}

}  // namespace qz
