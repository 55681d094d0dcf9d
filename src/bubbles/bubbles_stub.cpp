#include "bubbles/bubbles.h"
namespace qz {
void rock() {}
void busted() {}
}  // namespace qz
