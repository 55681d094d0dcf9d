// The main menu: a box of text on the console, one key a showing, until the player plays or
// quits. The two toggles it offers flip the sound and the motion dampening.
#include "frontend/frontend.h"
#include "game/game_state.h"
#include "platform/services.h"

namespace qz {

void soundtog() {
  if (soundon == 1) {
    soundon = 0;
  } else {
    soundon = 1;
  }
}

void motiontog() {
  if (dragon == 1) {
    dragon = 0;
  } else {
    dragon = 1;
  }
}

void menu() {
  Int killsw;
  Char option;

  // Keys typed during the last game or its closing sequence select nothing here.
  while (kbhit()) getch();

  // The last game's field and its closing message go.
  setcolor(0);
  setfillstyle(1, 0);
  fillpoly(4, pollfill);

  killsw = 0;
  while (killsw == 0) {
    clrscr();
    endofgame = 0;
    gotoxy(2, 2);
    print("                             ____________________\n");
    print("                            |      QUAZZLES      |\n");
    print("                            |                    |\n");
    print("                            |  (I)nstructions    |\n");
    print("                            |  (P)lay game       |\n");
    print("                            |  (D)efine keys     |\n");
    print("                            |  (S)ound           |\n");
    print("                            |  (M)otion Dampen:  |\n");
    print("                            |  (C)hange Speed    |\n");
    print("                            |  (Q)uit            |\n");
    print("                            |                    |\n");
    print("                            |                    |\n");
    print("                            |   By Jorn Vekser   |\n");
    print("                            |____________________|");
    gotoxy(40, 8);
    if (soundon == 1) {
      print("ON ");
    } else {
      print("OFF");
    }
    gotoxy(49, 9);
    if (dragon == 1) {
      print("Y");
    } else {
      print("N");
    }

    safepoint(nullptr, 0);  // a fresh start waits here for its first key
    option = static_cast<Char>(getch());

    if (option == 'p') {
      clrscr();
      killsw = 1;
    }
    if (option == 'd') define();
    if (option == 'q') {
      totalend = 1;
      closegraph();
      leave(0);
    }
    if (option == 'i') instruct();
    if (option == 's') soundtog();
    if (option == 'c') setspeed();
    if (option == 'm') motiontog();
  }
}

}  // namespace qz
