// The side panel's changing parts: the score with its limit, and the lives with theirs.
#include "game/field.h"
#include "game/game_state.h"
#include "platform/services.h"

namespace qz {

// the small white ship beside the life count
void livesicon() {
  setcolor(15);
  setlinestyle(0, 0, 1);
  line(600, 300, 608, 320);
  line(608, 320, 592, 320);
  line(592, 320, 600, 300);
}

void scorebox() {
  // past 100000 the score starts again from 0 and pays 21 lives
  if (score > 100000) {
    score = 0;
    man += 20;
    freeman();
  }
  gotoxy(75, 17);
  print("SCORE");
  gotoxy(75, 18);
  print(score);
  // The field is six cells wide; a score shorter than the one before must not leave the old
  // digits standing behind it.
  Long shown = score;
  Int cells = (shown < 0) ? 2 : 1;
  while (shown / 10 != 0) {
    shown /= 10;
    cells++;
  }
  while (cells < 6) {
    print(" ");
    cells++;
  }
}

void manbox() {
  // two cells hold the count, so it never shows more than 97
  if (man > 98) man = 98;
  livesicon();
  man -= 1;
  gotoxy(78, 20);
  print(man);
  // the blank clears the second digit when the count falls from 10 to 9
  print(" ");
}

void freeman() {
  man += 2;
  if (soundon == 1) {
    sound(500);
    delay(50);
    sound(1000);
    delay(50);
    sound(200);
    delay(50);
    sound(1500);
    delay(100);
    nosound();
  }
  manbox();
}

}  // namespace qz
