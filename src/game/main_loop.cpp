// Start-up, the outer loop (menu, first level, one game) and the frame loop: one pass is one
// frame, and its steps always come in the same order.
#include "alien/alien.h"
#include "bubbles/bubbles.h"
#include "frontend/frontend.h"
#include "game/field.h"
#include "game/game.h"
#include "game/game_state.h"
#include "magic/magic.h"
#include "platform/services.h"
#include "ship/ship.h"

namespace qz {

Int random(Int n) {
  const Long r = rand();
  return static_cast<Int>((r * n) / 32768);
}

void randomize() { srand(seedclock()); }

// Step 1: no bubble left, so on to the next level.
void nextlevel() {
  moveto(150, 150);
  setcolor(15);
  settextstyle(1, 0, 3);
  outtext("Warp To Next Level");
  level += 1;
  freeman();
  score += 500;
  scorebox();
  alienstep += 1;
  delay(1500);
  initfield();
}

// Steps 3 to 5: the alien sign, phasing and the shield count down.
void timers() {
  noalienval -= 1;
  if (noalienval == 1) {
    noaliensign = 0;
    noalienval = 0;
    noalien();
  }

  if (invis >= 1) {
    invis -= 1;
  } else {
    invis = 0;
    dietoggle = 0;
  }
  if (invis == 1 && soundon == 1) {
    sound(1000);
    delay(50);
    sound(500);
    delay(40);
    nosound();
  }

  if (shields >= 1) {
    shields -= 1;
  } else {
    shields = 0;
    shieldon = 0;
  }
  if (shields == 1 && soundon == 1) {
    for (d = 0; d < 5; d++) {
      sound(400);
      delay(20);
      nosound();
      delay(100);
    }
  }
}

// Steps 6 to 9: the alien, a new alien perhaps, the magic bubble.
void visitors() {
  if (livalien == 1) {
    alien();
    if (dedalien == 1) deadalien();
  }
  if (livalien == 0) {
    alienz = random(950) + 1;
    // alienstep + 2 is an int of the game, and wraps at 16 bits like one
    if (static_cast<Int>(alienstep + 2) > alienz && noaliensign == 0) alieninit();
  }
  if (cryisalive == 0) {
    if (random(120) + 1 == 69) cryisalive = 1;
  }
  if (cryisalive == 1) crysalive();
}

// Step 12: the heartbeat.
void heartbeat() {
  if (sflag <= 0.0f) {
    sflag = 20.0f;
    cflag = 4.0f;
    if (soundon == 1) {
      sound(100);
      delay(5);
      nosound();
    }
  }
  sflag = sflag - cflag;
}

// Steps 13 and 14: at most one key, and every action it matches. The six keys of the ship act
// only on a key really read: an arrow given at Define Keys leaves an action on 0, the first
// code of every extended key, and it must not fire in each frame without a key.
void keyactions() {
  Int keyread = 0;
  k = 0;
  if (kbhit()) {
    k = static_cast<Char>(getch());
    keyread = 1;
  }
  framekeyread();

  if (k == 27) man = 0;
  if (keyread == 1) {
    if (k == keyleft) p -= 1;
    if (k == keyright) p += 1;
    if (k == keyhyper) hyper();
    if (k == keythrust) thrust();
    if (k == keyreverse) reverse();
    if (k == keyfire && fircount < 5) fire();
  }
  if (k == 'p') pause();
  if (k == 's') soundon = (soundon == 1) ? 0 : 1;
}

// Step 15: the direction wraps round.
void wrapdirection() {
  if (p == 0) p = 8;
  if (p == 9) p = 1;
}

// Step 20: a thinning field gets an idle pause of its own.
void idle() {
  if (rockunt < 6) {
    d = 14000;
    while (d > 0) d--;
  }
}

// Step 22: each moving axis slows by one unit a frame.
void dampen() {
  if (xx > 0) xxx = -0.05f;
  if (yy > 0) yyy = -0.05f;
  if (xx < 0) xxx = 0.05f;
  if (yy < 0) yyy = 0.05f;
  xx = static_cast<Int>(static_cast<double>(xx) + static_cast<double>(xxx));
  yy = static_cast<Int>(static_cast<double>(yy) + static_cast<double>(yyy));
}

// Step 23: the ship moves and wraps within the field.
void moveship() {
  x += xx;
  y += yy;
  if (x < 10) x = 540;
  if (x > 540) x = 10;
  if (y < 10) y = 450;
  if (y > 450) y = 10;
}

// The menu's key that starts a game: a game saved at the top of a frame comes back by it.
const Char intogame[] = {'p'};

int main() {
  textcolor(0);
  randomize();
  // The graphics driver and the triplex font are part of the program: nothing is loaded.
  Int driver = 0;
  Int mode = 0;
  initgraph(&driver, &mode, "");

  while (totalend == 0) {
    menu();
    initfield();
    while (endofgame == 0) {
      safepoint(intogame, 1);
      framebegin();
      if (rockunt == 0) nextlevel();
      pos();
      timers();
      visitors();
      draw();
      framedelay(speeder);
      heartbeat();
      keyactions();
      wrapdirection();
      if (fircount > 0) drawfir();
      if (die == 1) dead();
      rock();
      if (man < 1) {
        gameover();
        endofgame = 1;
        frameend();
        break;
      }
      idle();
      draw2();
      if (dragon == 1) dampen();
      moveship();
      frameend();
    }
  }
  closegraph();
  return 0;
}

}  // namespace qz
