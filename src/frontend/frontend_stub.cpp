#include "frontend/frontend.h"
namespace qz {
void menu() {}
void soundtog() {}
void motiontog() {}
void instruct() {}
void define() {}
void setspeed() {}
Int numval(Int) { return 0; }
void gameover() {}
}  // namespace qz
