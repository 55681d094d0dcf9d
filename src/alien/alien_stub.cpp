/*
 * Empty bodies satisfy the alien interface without drawing or changing state.
 */
#include "alien/alien.h"
namespace qz {
void alieninit() {}
void alien() {}
void warpalien() {}
void deadalien() {}
void noalien() {}
}  // namespace qz
