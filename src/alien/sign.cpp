// The alien sign in the side panel: a red ring and slash over a small white alien. While it is
// up no new alien comes in.
#include "alien/alien.h"
#include "game/game_state.h"
#include "platform/services.h"

namespace qz {

namespace {
constexpr Int sa1 = 615;  // the sign's centre, below the lives
constexpr Int sa2 = 420;

// The sign's eight pieces in their order; erasing draws them again with every colour 0.
void signlines(Int ring, Int outline, Int marks) {
  setlinestyle(0, 0, 3);
  setcolor(ring);
  circle(sa1, sa2, 15);
  line(sa1 + 8, sa2 - 8, sa1 - 9, sa2 + 9);
  setlinestyle(0, 0, 1);
  setcolor(outline);
  line(sa1 - 10, sa2 + 3, sa1 - 7, sa2 - 3);
  line(sa1 + 7, sa2 - 3, sa1 - 7, sa2 - 3);
  line(sa1 + 7, sa2 - 3, sa1 + 10, sa2 + 3);
  line(sa1 + 10, sa2 + 3, sa1 - 10, sa2 + 3);
  setlinestyle(0, 0, 3);
  setcolor(marks);
  line(sa1 - 1, sa2 + 2, sa1 + 1, sa2 - 1);
  line(sa1 - 2, sa2 - 2, sa1 + 2, sa2 - 3);
}
}  // namespace

void noalien() {
  if (noaliensign == 1) signlines(12, 15, 2);
  if (noaliensign == 0) signlines(0, 0, 0);
}

}  // namespace qz
