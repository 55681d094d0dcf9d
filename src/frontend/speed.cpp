// The speed screen and its number entry: the wait that ends every frame, 0..999 ms.
#include <cstdint>

#include "frontend/frontend.h"
#include "game/game_state.h"
#include "platform/services.h"

namespace qz {

void setspeed() {
  Int numconst;
  // A value of 1000 or more puts the setting back to 0 and asks again.
  for (;;) {
    numconst = 4;
    clrscr();
    print("                              Change Speed\n\n");
    print("       For systems that run a bit faster or for those who like a\n");
    print("       slower game, Index a higher number for slower game.  \n");
    print("       Suggested 0 on 386 machine, suggested 100-200 on 486!\n");
    print("       The current setting is:  ");
    print(speeder);
    print("\n\n                                Enter Number: ");
    speeder = numval(numconst);
    if (speeder > -1 && speeder < 1000) return;
    speeder = 0;
  }
}

// Up to numb digits (numb 4 at most: the digits sit at nohold[1..numb]), shown as typed,
// backspace takes the last one back, Enter ends the entry. No digit gives 0.
Int numval(Int numb) {
  Char digit;
  Int numdigit;
  Int counter;
  Char nohold[5] = {};
  Int number;
  Int d;
  Int e;
  Int f;
  Int numhold;
  Int calcno;

  number = 0;
  counter = 0;
  // The entry can be saved while it waits: a fresh start comes back by the menu's c, kept in
  // the unused nohold[0], and the digits held so far.
  nohold[0] = 'c';
  do {
    safepoint(nohold, counter + 1);
    digit = static_cast<Char>(getch());
    if (digit == 8 && counter > 0) {
      counter -= 1;
      putch(8);
      print(" ");
      putch(8);
    }
    numdigit = static_cast<std::int8_t>(digit);
    if (numdigit >= 48 && numdigit <= 57 && counter < numb) {
      print(digit);
      counter += 1;
      nohold[counter] = digit;
    }
  } while (digit != 13);

  // The first digit typed is the most significant.
  e = 1;
  for (d = counter; d >= 1; d--) {
    numhold = nohold[e];
    calcno = numhold - 48;
    for (f = 1; f < d; f++) calcno *= 10;
    number += calcno;
    e += 1;
  }
  return number;
}

}  // namespace qz
