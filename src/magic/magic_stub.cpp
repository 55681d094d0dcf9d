/*
 * Does nothing: the six calls defined here return at once.
 */
#include "magic/magic.h"
namespace qz {
void crysalive() {}
void extrabub() {}
void transbub() {}
void blowallbub() {}
void stopbub() {}
void scorebub() {}
}  // namespace qz
