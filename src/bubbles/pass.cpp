// The bubble pass: every bubble is erased, moved, wrapped and redrawn, then tested against the
// ship's corners, the shots in flight and, for the shots, the alien.
#include "bubbles/bubbles.h"
#include "game/game_state.h"
#include "platform/services.h"
#include "ship/ship.h"

namespace qz {

namespace {
// strictly inside bubble d's bounding square; its edge does not count
bool inbubble(Int px, Int py) {
  return a[d] - stat[d] < px && px < a[d] + stat[d] && b[d] - stat[d] < py &&
         py < b[d] + stat[d];
}
}  // namespace

void rock() {
  for (d = 0; d < 40; d++) {
    if (stat[d] != 0) {
      setcolor(0);
      setlinestyle(0, 0, 1);
      circle(a[d], b[d], stat[d]);
      a[d] += aa[d];
      b[d] += bb[d];
      // a bubble that leaves the field comes back on the opposite edge line
      if (a[d] < 5) a[d] = 540;
      if (a[d] > 540) a[d] = 5;
      if (b[d] < 5) b[d] = 450;
      if (b[d] > 450) b[d] = 5;
      setcolor(col);
      circle(a[d], b[d], stat[d]);

      if (inbubble(x1, y1)) die = 1;
      if (inbubble(x2, y2)) die = 1;
      if (inbubble(x3, y3)) die = 1;
      if (dietoggle == 1) die = 0;
      if (die == 1 && shieldon == 1) {
        die = 0;
        shield();
      }

      // A hit leaves f past the last slot, so no other shot is tested against this bubble.
      // The alien's box limits are ints of the game and wrap at 16 bits like them.
      for (f = 0; f < 5; f++) {
        if (fc[f] > 0) {
          if (inbubble(n[f], m[f])) {
            busted();
          } else if (livalien == 1 && static_cast<Int>(alx1 - 4) < n[f] &&
                     n[f] < static_cast<Int>(alx2 + 4) && static_cast<Int>(aly1 - 3) < m[f] &&
                     m[f] < static_cast<Int>(aly3 + 3)) {
            fc[f] = 0;
            fircount -= 1;
            setcolor(0);
            setlinestyle(0, 0, 1);
            line(n[f], m[f], n[f], static_cast<Int>(m[f] + 1));
            dedalien = 1;
          }
        }
      }
    }
  }
}

}  // namespace qz
