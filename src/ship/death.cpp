// The shield, its bounce, and the death sequence with the ship's return.
#include "alien/alien.h"
#include "bubbles/bubbles.h"
#include "game/field.h"
#include "game/game_state.h"
#include "magic/magic.h"
#include "platform/services.h"
#include "ship/ship.h"

namespace qz {

void shieldsound() {
  invis = 0;
  shieldon = 1;
  shields = 1000;
  draw();
  if (soundon == 1) {
    sound(300);
    delay(200);
    nosound();
    delay(30);
    sound(1000);
    delay(450);
    nosound();
    delay(30);
    sound(525);
    delay(170);
    nosound();
  }
}

// bubble d bounces off the shield: the two swap their velocities
void shield() {
  Int holdx = xx;
  Int holdy = yy;
  xx = aa[d];
  yy = bb[d];
  aa[d] = holdx;
  bb[d] = holdy;
}

void dead() {
  manbox();
  shields = 0;
  shieldon = 0;
  invis = 30;
  dietoggle = 1;
  die = 0;

  // a red disc of rings over the ship, wiped again from the centre out
  setlinestyle(0, 0, 1);
  for (g = 0; g < 20; g++) {
    setcolor(12);
    circle(x, y, g);
    if (soundon == 1) {
      sound(70);
      delay(5);
      nosound();
    }
    delay(static_cast<std::uint16_t>(speeder / 20));
  }
  for (g = 0; g < 20; g++) {
    setcolor(0);
    circle(x, y, g);
    delay(static_cast<std::uint16_t>(speeder / 20));
  }
  draw2();

  x = 250;
  y = 200;
  xx = 0;
  yy = 0;
  p = 1;
  idie = 1;
  pos();

  // The field runs on for up to 15 frames before the ship comes back, each paced like a frame
  // of play. The wait shares g with the split's rings, so a split in the bubble pass cuts it
  // short, and an alien pushed off to the right ends it.
  for (g = 0; g < 15; g++) {
    stepbegin();
    if (fircount > 0) drawfir();
    if (cryisalive == 1) crysalive();
    rock();
    stepdelay(speeder);
    if (livalien == 1) {
      alxx = 15;
      alyy = 0;
      alien();
      if (alx1 > 530) g = 15;
    }
  }

  if (livalien == 1) {
    warpalien();
    dedalien = 0;
    livalien = 0;
  }
  dedalien = 0;
  idie = 0;
  die = 0;
  // keys pressed meanwhile are dropped
  while (kbhit()) getch();
}

}  // namespace qz
