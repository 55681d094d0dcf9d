#include "frontend/frontend.h"
namespace qz {
void pause() {}
}  // namespace qz
