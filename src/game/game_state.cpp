#include "game/game_state.h"

#include <algorithm>
#include <iterator>

namespace qz {

void resetstate() {
#define QZ_RESET_SCALAR(type, name, init) name = init;
#define QZ_RESET_ARRAY(type, name, size, used) std::fill(std::begin(name), std::end(name), type{});
  QZ_SCALARS(QZ_RESET_SCALAR)
  QZ_ARRAYS(QZ_RESET_ARRAY)
#undef QZ_RESET_SCALAR
#undef QZ_RESET_ARRAY
  std::copy(std::begin(pollfillcorners), std::end(pollfillcorners), std::begin(pollfill));
}

}  // namespace qz
