#include "game/field.h"
namespace qz {
void initfield() {}
void scorebox() {}
void manbox() {}
void freeman() {}
}  // namespace qz
