// The set-up of a level: a cleared screen, the heartbeat restarted, the shots freed, the level's
// bubbles in a row along the top, the ship at its starting point, the side panel and no alien.
#include "alien/alien.h"
#include "game/field.h"
#include "game/game.h"
#include "game/game_state.h"
#include "platform/services.h"

namespace qz {

void initfield() {
  Int ar = 0;
  Int br = 0;

  clrscr();
  setcolor(0);
  setfillstyle(1, 0);
  fillpoly(4, pollfill);

  sflag = 20.0f;
  cflag = 4.0f;

  for (f = 0; f < 5; f++) fc[f] = 0;

  // one more bubble every second level, up to ten
  rockunt = static_cast<Int>(level / 2 + 4);
  if (rockunt > 10) rockunt = 10;
  for (d = 0; d < 40; d++) stat[d] = 0;
  // Large bubbles 70 pixels apart along the top, each with 5..9 on both axes in a random
  // direction. They are drawn by the bubble pass after their first move.
  for (d = 0; d < rockunt; d++) {
    a[d] = static_cast<Int>(d * 70 + 20);
    b[d] = 30;
    stat[d] = 40;
    ar = random(2);
    br = random(2);
    aa[d] = static_cast<Int>(random(5) + 5);
    if (ar == 1) aa[d] = static_cast<Int>(-aa[d]);
    bb[d] = static_cast<Int>(random(5) + 5);
    if (br == 0) bb[d] = static_cast<Int>(-bb[d]);
  }

  idie = 0;
  die = 0;
  x = 275;
  y = 200;
  xx = 0;
  yy = 0;
  p = 1;
  fircount = 0;

  gotoxy(73, 5);
  print("Quazzles");
  gotoxy(73, 7);
  print("   By");
  gotoxy(73, 9);
  print("  Jorn");
  gotoxy(73, 10);
  print(" Vekser");
  gotoxy(72, 14);
  print("ESC=QUIT");
  gotoxy(75, 17);
  print("SCORE");
  gotoxy(75, 23);
  print("LEVEL");
  gotoxy(77, 24);
  print(level);

  livesicon();

  warptoggle = 0;
  livalien = 0;
  dedalien = 0;
  alieny = 0;
  alx1 = 0;
  aly1 = 0;

  scorebox();
  manbox();
  // the cleared panel gets the alien sign back if it is still up
  if (noaliensign == 1) noalien();
}

}  // namespace qz
