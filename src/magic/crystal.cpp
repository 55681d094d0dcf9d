// The magic bubble: placed at random, it drifts and wraps, pulses and twinkles, and gives one of
// seven gifts to a ship corner that touches it before its time runs out.
#include "alien/alien.h"
#include "game/game.h"
#include "game/game_state.h"
#include "magic/magic.h"
#include "platform/services.h"
#include "ship/ship.h"

namespace qz {

namespace {
bool oncrystal(Int px, Int py) {
  return cra - 5 < px && px < cra + 5 && crb - 5 < py && py < crb + 5;
}

// whatever radius it had, every ring it may have left goes
void wipecrystal() {
  setcolor(0);
  setlinestyle(0, 0, 1);
  for (d = 0; d < 7; d++) circle(cra, crb, d);
}
}  // namespace

// The sign gift: the alien sign flickers twenty times and stays up for 1000 frames.
void signbub() {
  noalienval = 1000;
  for (d = 0; d < 20; d++) {
    noaliensign = 0;
    noalien();
    noaliensign = 1;
    noalien();
  }
}

void crysalive() {
  Int cryran = 0;
  Int crcol = 0;
  Int crychoose = 0;

  if (cryfirst == 0) {
    // slower games give it longer, later levels less
    crylast = static_cast<Int>(5 * speeder - 25 * level);
    cryfirst = 1;
    cra = static_cast<Int>(random(450) + 5);
    crb = static_cast<Int>(random(300) + 5);
    cryran = static_cast<Int>(random(4) + 1);
    if (cryran == 1) {
      craa = static_cast<Int>(-random(10));
      crbb = static_cast<Int>(-random(10));
    }
    if (cryran == 2) {
      craa = random(10);
      crbb = random(10);
    }
    if (cryran == 3) {
      craa = static_cast<Int>(-random(10));
      crbb = random(10);
    }
    if (cryran == 4) {
      craa = random(10);
      crbb = static_cast<Int>(-random(10));
    }
  }

  setcolor(0);
  setlinestyle(0, 0, 1);
  circle(cra, crb, crc);

  cra = static_cast<Int>(cra + craa);
  crb = static_cast<Int>(crb + crbb);
  if (cra < 5) cra = 540;
  if (cra > 540) cra = 5;
  if (crb < 5) crb = 450;
  if (crb > 450) crb = 5;

  crc = static_cast<Int>(crc + crd);
  if (crc > 5 || crc < 1) crd = static_cast<Int>(-crd);

  // a new colour every call; 16 comes out black, so now and then it seems to blink out
  crcol = static_cast<Int>(random(16) + 1);
  setlinestyle(0, 0, 1);
  setcolor(crcol);
  circle(cra, crb, crc);

  if (oncrystal(x1, y1)) cryok = 1;
  if (oncrystal(x2, y2)) cryok = 1;
  if (oncrystal(x3, y3)) cryok = 1;

  // its time is up: it goes with a chime, and a touch in this same call counts for nothing
  crylast = static_cast<Int>(crylast - 1);
  if (crylast < 0) {
    cryisalive = 0;
    cryfirst = 0;
    cryok = 0;
    wipecrystal();
    if (soundon == 1) {
      sound(700);
      delay(200);
      sound(200);
      delay(100);
      sound(500);
      delay(150);
      nosound();
    }
  }

  if (cryok == 1) {
    cryisalive = 0;
    cryfirst = 0;
    cryok = 0;
    crychoose = static_cast<Int>(random(7) + 1);
    wipecrystal();
    if (crychoose == 1) extrabub();
    if (crychoose == 2) transbub();
    if (crychoose == 3) blowallbub();
    if (crychoose == 4) stopbub();
    if (crychoose == 5) scorebub();
    if (crychoose == 6) shieldsound();
    if (crychoose == 7) signbub();
  }
}

}  // namespace qz
