// The two instruction pages, one key each.
#include "frontend/frontend.h"
#include "platform/services.h"

namespace qz {

void instruct() {
  clrscr();
  print("                        Quazzles Instructions            \n\n");
  print("    Default Keys:                                           \n");
  print("    Left, Right, Thrust, Reverse,   Fire,    Warp  Pause    \n");
  print("     <     >       a       z     (spacebar)   x      p      \n");
  print("           <<<  Please keep the Caps Lock key off >>>     \n\n");
  print("     It's simple, just shoot the bubbles!  Don't be afraid  \n");
  print("     to use Warp, it's a lifesaver.  There are some hidden  \n");
  print("     secrets in the game, see if you can find them.       \n\n");
  print("     Watch out for the alien, he tries to ram you.  Try to  \n");
  print("     touch the magic bubble, it gives you special help.   \n");
  print("     For detailed instructions, see my document included   \n");
  print("     with the game.                                         \n\n");
  print("                       GOOD LUCK!                         \n\n");
  getch();
  clrscr();

  print("     Here are some keys to help you in your endeavors!      \n");
  print("     Use the P key to pause game, then hit key you want... \n\n");
  print("     I  - Sheilds off/on                            \n");
  print("     T  - Phasic Shift                              \n");
  print("     M  - Extra life!                               \n");
  print("     O  - Call magic bubble.                        \n");
  print("     U  - No alien sign                             \n\n");
  print("                         Have fun!        \n");
  getch();
  clrscr();
}

}  // namespace qz
