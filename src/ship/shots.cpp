// The ship's shots: up to five short dashes that fly straight from the ship's centre and end at
// the field's edge, in a hit, or when their life of 50 steps runs out.
#include "game/game_state.h"
#include "platform/services.h"
#include "ship/ship.h"

namespace qz {

void fire() {
  Int f1 = 0;
  Int f2 = 0;

  for (d = 0; d < 5; d++) {
    if (fc[d] == 0) break;
  }
  if (d == 5) return;  // every slot is in flight: nothing to fire
  fircount += 1;

  if (p == 1) {
    f1 = 0;
    f2 = -15;
  }
  if (p == 2) {
    f1 = 15;
    f2 = -15;
  }
  if (p == 3) {
    f1 = 15;
    f2 = 0;
  }
  if (p == 4) {
    f1 = 15;
    f2 = 15;
  }
  if (p == 5) {
    f1 = 0;
    f2 = 15;
  }
  if (p == 6) {
    f1 = -15;
    f2 = 15;
  }
  if (p == 7) {
    f1 = -15;
    f2 = 0;
  }
  if (p == 8) {
    f1 = -15;
    f2 = -15;
  }
  nn[d] = f1;
  mm[d] = f2;
  n[d] = x;
  m[d] = y;
  fc[d] = 50;

  for (d = 0; d < 20; d++) {
    if (soundon == 1) {
      sound(1500);
      delay(1);
      nosound();
    }
  }

  // the new shot takes its first step at once
  drawfir();
}

void drawfir() {
  for (f = 0; f < 5; f++) {
    if (fc[f] > 0) {
      fc[f] -= 1;
      setcolor(0);
      setlinestyle(0, 0, 1);
      line(n[f], m[f], n[f], static_cast<Int>(m[f] + 1));
      n[f] += nn[f];
      m[f] += mm[f];
      setcolor(fircolor);
      line(n[f], m[f], n[f], static_cast<Int>(m[f] + 1));
      // shots do not wrap
      if (n[f] < 5 || n[f] > 540) fc[f] = 0;
      if (m[f] < 5 || m[f] > 450) fc[f] = 0;
      if (fc[f] == 0) {
        fircount -= 1;
        setcolor(0);
        line(n[f], m[f], n[f], static_cast<Int>(m[f] + 1));
      }
    }
  }
}

}  // namespace qz
