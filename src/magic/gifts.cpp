// The magic bubble's gifts: extra lives, the Phasic Shift, the bubbles blown off or stopped, and
// a thousand points.
#include "game/field.h"
#include "game/game.h"
#include "game/game_state.h"
#include "magic/magic.h"
#include "platform/services.h"
#include "ship/ship.h"

namespace qz {

void extrabub() {
  draw();
  for (d = 0; d < 5; d++) freeman();
}

// A blue ring shrinks onto the ship to a falling tone; then bubbles pass through the ship for
// 1000 frames. Phasing and the shield exclude each other, so the shield goes.
void transbub() {
  for (d = 400; d > 10; d -= 2) {
    draw();
    setcolor(1);
    setlinestyle(0, 0, 1);
    circle(x, y, static_cast<Int>(d / 6));
    if (soundon == 1) {
      sound(static_cast<std::uint16_t>(d));
      delay(1);
    }
    setcolor(0);
    circle(x, y, static_cast<Int>(d / 6));
  }
  nosound();
  dietoggle = 1;
  invis = 1000;
  if (shieldon == 1) {
    draw2();
    shieldon = 0;
    shields = 0;
  }
}

// Every slot, free or not, gets a new velocity of up to 99 a frame on each axis.
void blowallbub() {
  Int blow = 0;
  draw();
  for (d = 0; d < 40; d++) {
    if (soundon == 1) {
      sound(960);
      delay(10);
      nosound();
    }
    blow = static_cast<Int>(random(4) + 1);
    if (blow == 1) {
      aa[d] = static_cast<Int>(-random(100));
      bb[d] = static_cast<Int>(-random(100));
    }
    if (blow == 2) {
      aa[d] = random(100);
      bb[d] = random(100);
    }
    if (blow == 3) {
      aa[d] = static_cast<Int>(-random(100));
      bb[d] = random(100);
    }
    if (blow == 4) {
      aa[d] = random(100);
      bb[d] = static_cast<Int>(-random(100));
    }
    for (e = 1; e < stat[d] - 1; e++) {
      setcolor(12);
      setlinestyle(0, 0, 1);
      circle(a[d], b[d], e);
      delay(8);
      setcolor(0);
      circle(a[d], b[d], e);
    }
  }
  transbub();
}

void stopbub() {
  draw();
  for (d = 0; d < 40; d++) {
    if (soundon == 1) {
      sound(60);
      delay(10);
      nosound();
    }
    aa[d] = 0;
    bb[d] = 0;
    for (e = 1; e < stat[d] - 1; e++) {
      setcolor(15);
      setlinestyle(0, 0, 1);
      circle(a[d], b[d], e);
      delay(6);
      setcolor(0);
      circle(a[d], b[d], e);
    }
  }
}

// A thousand points, one a millisecond, every one of them shown, to a sweeping tone.
void scorebub() {
  draw();
  for (d = 0; d < 1000; d++) {
    if (soundon == 1) sound(static_cast<std::uint16_t>(100 * d));
    delay(1);
    score += 1;
    scorebox();
  }
  nosound();
}

}  // namespace qz
