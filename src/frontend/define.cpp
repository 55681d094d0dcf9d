// The key definition: one key for each of the six actions, taken as the keyboard gives it.
// Nothing is refused; a key that comes as two codes fills two prompts.
#include "frontend/frontend.h"
#include "game/game_state.h"
#include "platform/services.h"

namespace qz {

void define() {
  clrscr();
  gotoxy(2, 2);
  print("                              Define Keys\n");
  print("\n                              Left");
  keyleft = static_cast<Char>(getch());
  print("\n                              Right");
  keyright = static_cast<Char>(getch());
  print("\n                              Thrust");
  keythrust = static_cast<Char>(getch());
  print("\n                              Reverse");
  keyreverse = static_cast<Char>(getch());
  print("\n                              Hyper Space");
  keyhyper = static_cast<Char>(getch());
  print("\n                              Fire");
  keyfire = static_cast<Char>(getch());
}

}  // namespace qz
