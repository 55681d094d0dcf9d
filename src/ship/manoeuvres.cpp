// Thrust, reverse and the hyperspace jump.
#include "game/field.h"
#include "game/game.h"
#include "game/game_state.h"
#include "platform/services.h"
#include "ship/ship.h"

namespace qz {

void thrust() {
  // the tail glows red until the ship is erased at the end of the frame
  setcolor(12);
  setlinestyle(0, 0, 1);
  line(x3, y3, x1, y1);
  if (p == 1) yy -= 2;
  if (p == 2) {
    xx += 2;
    yy -= 2;
  }
  if (p == 3) xx += 2;
  if (p == 4) {
    xx += 2;
    yy += 2;
  }
  if (p == 5) yy += 2;
  if (p == 6) {
    xx -= 2;
    yy += 2;
  }
  if (p == 7) xx -= 2;
  if (p == 8) {
    xx -= 2;
    yy -= 2;
  }
  if (soundon == 1) {
    sound(50);
    delay(30);
    nosound();
  }
  // A little secret: the first thrust of a level that brings the two components of the speed
  // to a sum of exactly 100 is worth three lives.
  if (warptoggle == 0 && static_cast<Int>(xx + yy) == 100) {
    freeman();
    freeman();
    freeman();
    warptoggle = 1;
  }
}

void reverse() {
  setcolor(9);
  setlinestyle(0, 0, 1);
  line(x3, y3, x1, y1);
  if (p == 1) yy += 2;
  if (p == 2) {
    xx -= 2;
    yy += 2;
  }
  if (p == 3) xx -= 2;
  if (p == 4) {
    xx -= 2;
    yy -= 2;
  }
  if (p == 5) yy -= 2;
  if (p == 6) {
    xx += 2;
    yy -= 2;
  }
  if (p == 7) xx += 2;
  if (p == 8) {
    xx += 2;
    yy += 2;
  }
  if (soundon == 1) {
    sound(55);
    delay(30);
    nosound();
  }
}

// Thirty steps out toward a random point, leaving a trail of ships, then thirty steps back over
// the trail wiping it. The ship stays at the 29th step, at rest.
void hyper() {
  Int h1 = 0;
  Int h2 = 0;
  Int val1 = 0;
  Int val2 = 0;

  if (die != 0) return;

  h1 = static_cast<Int>(random(520) + 20);
  h2 = static_cast<Int>(random(420) + 20);
  val1 = static_cast<Int>(h1 - x);
  val2 = static_cast<Int>(h2 - y);

  for (d = 0; d < 30; d++) {
    if (soundon == 1) {
      sound(static_cast<std::uint16_t>(d * 100));
      delay(5);
      nosound();
    }
    if (soundon == 0) delay(static_cast<std::uint16_t>(speeder / 20));
    pos();
    h3[d] = x;
    h4[d] = y;
    x += val1 / 30;
    y += val2 / 30;
    xx = 0;
    yy = 0;
    pos();
    draw();
  }

  draw2();

  for (d = 0; d < 30; d++) {
    if (soundon == 1) {
      sound(static_cast<std::uint16_t>(4000 - d * 100));
      delay(5);
      nosound();
    }
    x = h3[d];
    y = h4[d];
    pos();
    draw2();
  }
}

}  // namespace qz
