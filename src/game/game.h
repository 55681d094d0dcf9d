// The game's entry, its random numbers and the steps of the frame loop.
#pragma once

#include "game/game_state.h"

namespace qz {

int main();           // the game itself: start-up, the outer loop and the frame loop
Int random(Int n);    // 0..n-1
void randomize();     // seeds the generator from the clock

// The frame loop's own steps, in the order a pass runs them.
void nextlevel();     // step 1: no bubble left, on to the next level
void timers();        // steps 3-5: the alien sign, phasing and the shield count down
void visitors();      // steps 6-9: the alien, a new alien perhaps, the magic bubble
void heartbeat();     // step 12
void keyactions();    // steps 13-14: at most one key, and every action it matches
void wrapdirection(); // step 15
void idle();          // step 20
void dampen();        // step 22, when dragon is 1
void moveship();      // step 23

}  // namespace qz
