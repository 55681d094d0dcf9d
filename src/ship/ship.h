// The player's ship: its outline, manoeuvres, shots, shield and death.
#pragma once

namespace qz {

void pos();          // the three corners from x, y and p
void draw();         // the outline, and the shield ring while it is up
void draw2();        // erases what draw drew
void thrust();
void reverse();
void hyper();        // the hyperspace jump
void fire();
void drawfir();      // the shot pass
void shieldsound();  // raises the shield
void shield();       // the bounce off bubble d
void dead();         // the death sequence

}  // namespace qz
