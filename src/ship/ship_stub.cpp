/*
 * Empty bodies for ship.h; linking them beside real ones would clash.
 */
#include "ship/ship.h"
namespace qz {
void pos() {}
void draw() {}
void draw2() {}
void thrust() {}
void reverse() {}
void hyper() {}
void fire() {}
void drawfir() {}
void shieldsound() {}
void shield() {}
void dead() {}
}  // namespace qz
