// The front end: menu, instruction pages, key definition, speed, game over and pause.
#pragma once

#include "game/game_state.h"

namespace qz {

void menu();
void soundtog();
void motiontog();
void instruct();
void define();
void setspeed();
Int numval(Int numb);
void gameover();
void pause();

}  // namespace qz
