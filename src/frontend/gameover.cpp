// The closing sequence of a game: a message over the field, the falling whistle and the
// rumble, half a second's wait, and the game state put back for the next game.
#include "frontend/frontend.h"
#include "game/game.h"
#include "game/game_state.h"
#include "platform/services.h"

namespace qz {

void gameover() {
  Int gamemsg;

  dietoggle = 0;
  invis = 0;
  noaliensign = 0;
  shields = 0;
  shieldon = 0;

  moveto(175, 150);
  setcolor(15);
  settextstyle(1, 0, 5);
  gamemsg = random(10) + 1;
  if (gamemsg == 1) outtext("GAME OVER");
  if (gamemsg == 2) outtext("YOU  SUCK");
  if (gamemsg == 3) outtext("BAD LIFE?");
  if (gamemsg == 4) outtext("YOU DIED!");
  if (gamemsg == 5) outtext("HA HA HA!");
  if (gamemsg == 6) outtext("GAME OVER");
  if (gamemsg == 7) outtext("GET  LOST");
  if (gamemsg == 8) outtext("DEAD AGAIN?");
  if (gamemsg == 9) outtext("D E A T H !");
  if (gamemsg == 10) outtext(" R. I. P.");

  endofgame = 1;

  if (soundon == 1) {
    for (d = 4000; d > 50; d -= 7) {
      sound(static_cast<std::uint16_t>(d));
      delay(3);
      nosound();
    }
    for (d = 0; d < 350; d++) {
      sound(static_cast<std::uint16_t>(random(190) + 40));
      delay(5);
      nosound();
    }
  }
  delay(500);

  man = 10;
  score = 0;
  level = 1;
  rockunt = 5;
  alienstep = 5;

  fircount = 0;
  for (d = 0; d < 5; d++) fc[d] = 0;
}

}  // namespace qz
