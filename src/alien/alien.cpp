// The alien: its entry, its hunt for the ship with the ram test, and its destruction.
#include "alien/alien.h"
#include "alien/outline.h"
#include "game/field.h"
#include "game/game.h"
#include "game/game_state.h"
#include "platform/services.h"

namespace qz {

namespace {
// The five short lines inside the outline, as offsets from the reference corner.
void figure() {
  line(alx1 + 4, aly1 + 2, alx1 + 8, aly1 + 2);
  line(alx1 + 4, aly1 + 3, alx1 + 8, aly1 + 3);
  line(alx1 + 5, aly1 + 4, alx1 + 6, aly1 + 4);
  line(alx1 + 5, aly1 + 5, alx1 + 6, aly1 + 5);
  line(alx1 + 4, aly1 + 6, alx1 + 7, aly1 + 6);
}

void outline() {
  line(alx1, aly1, alx2, aly2);
  line(alx2, aly2, alx3, aly3);
  line(alx3, aly3, alx4, aly4);
  line(alx4, aly4, alx1, aly1);
}

// strictly inside the outline's box, edges excluded
bool inalien(Int px, Int py) { return alx4 < px && px < alx3 && aly2 < py && py < aly3; }
}  // namespace

// A trapezoid: a top edge of 10 over a bottom edge of 20, seven pixels lower.
void aliencorners() {
  alx2 = static_cast<Int>(alx1 + 10);
  aly2 = aly1;
  alx3 = static_cast<Int>(alx1 + 15);
  aly3 = static_cast<Int>(aly1 + 7);
  alx4 = static_cast<Int>(alx1 - 5);
  aly4 = static_cast<Int>(aly1 + 7);
}

void drawalien() {
  setlinestyle(0, 0, 1);
  setcolor(15);
  outline();
  setcolor(10);
  figure();
}

void erasealien() {
  setlinestyle(0, 0, 1);
  setcolor(0);
  outline();
  figure();
}

void alieninit() {
  // blank whatever the last alien left behind at its place
  setcolor(0);
  setlinestyle(0, 0, 1);
  for (g = 0; g < 7; g++) {
    line(alx1 - 5, aly1 + g, alx2 + 5, aly1 + g);
  }
  aly1 = static_cast<Int>(random(500) + 10);
  alx1 = static_cast<Int>(random(500) + 10);
  aliencorners();
  warpalien();
  alieny = random(350);
  livalien = 1;
  dedalien = 0;
}

void alien() {
  if (rockunt < 6) {
    d = 10000;
    while (d > 0) d--;
  }
  alieny -= 1;
  erasealien();

  // Straight at the ship's centre, alienstep a frame on each axis; a smaller gap is closed
  // exactly. While the ship waits to come back the alien keeps the step it was given. The sums
  // are ints of the game and wrap at 16 bits.
  if (idie == 0) {
    if (static_cast<Int>(alx1 + 7) > x) {
      alxx = static_cast<Int>(-alienstep);
      if (static_cast<Int>(alx1 - alienstep + 7) < x) alxx = static_cast<Int>(x - alx1 - 7);
    }
    if (static_cast<Int>(alx1 + 7) < x) {
      alxx = alienstep;
      if (static_cast<Int>(alx1 + alienstep + 7) > x) alxx = static_cast<Int>(x - alx1 - 7);
    }
    if (static_cast<Int>(alx1 + 7) == x) alxx = 0;

    if (static_cast<Int>(aly1 + 4) > y) {
      alyy = static_cast<Int>(-alienstep);
      if (static_cast<Int>(aly1 - alienstep + 4) < y) alyy = static_cast<Int>(y - aly1 - 4);
    }
    if (static_cast<Int>(aly1 + 4) < y) {
      alyy = alienstep;
      if (static_cast<Int>(aly1 + alienstep + 4) > y) alyy = static_cast<Int>(y - aly1 - 4);
    }
    if (static_cast<Int>(aly1 + 4) == y) alyy = 0;
  }

  alx1 = static_cast<Int>(alx1 + alxx);
  aly1 = static_cast<Int>(aly1 + alyy);
  aliencorners();
  drawalien();

  // The ram: a ship corner inside the outline's box, or the ship's centre within four pixels
  // of the reference corner. Shield and phasing are no help against it.
  if (inalien(x1, y1)) die = 1;
  if (inalien(x2, y2)) die = 1;
  if (inalien(x3, y3)) die = 1;
  if (x - alx1 > -5 && x - alx1 < 5 && y - aly1 > -5 && y - aly1 < 5) die = 1;

  if (alieny <= 0) {
    warpalien();
    livalien = 0;
  }
}

void deadalien() {
  livalien = 0;
  dedalien = 0;
  alieny = 0;
  score += static_cast<Int>(20 * alienstep);  // an int product, wrapped before it is added
  scorebox();
  erasealien();

  // a light green disc grows from the steering point, then is wiped from the centre out
  for (g = 0; g < 20; g++) {
    setcolor(10);
    setlinestyle(0, 0, 1);
    circle(alx1 + 7, aly1 + 4, g);
    if (soundon == 1) {
      sound(1000);
      delay(5);
      nosound();
    }
    delay(static_cast<std::uint16_t>(speeder / 15));
  }
  for (g = 0; g < 20; g++) {
    setcolor(0);
    setlinestyle(0, 0, 1);
    circle(alx1 + 7, aly1 + 4, g);
    delay(static_cast<std::uint16_t>(speeder / 10));
  }
}

}  // namespace qz
