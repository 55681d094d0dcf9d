// The pause: the game stands still until a key comes, and that key may call up a help. It stays
// in k, so the frame loop's own later tests still see it.
#include "alien/alien.h"
#include "frontend/frontend.h"
#include "game/field.h"
#include "game/game_state.h"
#include "magic/magic.h"
#include "platform/services.h"
#include "ship/ship.h"

namespace qz {

void pause() {
  k = static_cast<Char>(getch());
  if (k == 'm') freeman();
  if (k == 27) man = 0;
  if (k == 'o') cryisalive = 1;
  if (k == 'u') {
    if (noaliensign == 0) {
      noalienval = 2000;
      noaliensign = 1;
    } else {
      noalienval = 0;
      noaliensign = 0;
    }
    noalien();
  }
  if (k == 'i') {
    if (shieldon == 1) {
      draw2();
      shieldon = 0;  // the timer runs on, warning beeps and all
    } else {
      shieldsound();
    }
  }
  if (k == 't') transbub();
}

}  // namespace qz
