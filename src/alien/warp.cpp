// The warp star that the alien arrives and leaves in.
#include "alien/alien.h"
#include "alien/outline.h"
#include "game/game_state.h"
#include "platform/services.h"

namespace qz {

namespace {
// The star for the present g, around (alx1 + 5, aly1): tall points 20 + g up and down, side
// points 11 + g out, inner corners that open by one pixel every third step.
void star() {
  const Int q = static_cast<Int>(g / 3);
  const Int cx = alx1;
  const Int cy = aly1;
  line(cx + 5, cy - 20 - g, cx + 6 + q, cy - 3 - q);
  line(cx + 6 + q, cy - 3 - q, cx + 16 + g, cy);
  line(cx + 16 + g, cy + 1, cx + 6 + q, cy + 3 + q);
  line(cx + 6 + q, cy + 3 + q, cx + 5, cy + 20 + g);
  line(cx + 5, cy + 20 + g, cx + 4 - q, cy + 3 + q);
  line(cx + 4 - q, cy + 3 + q, cx - 6 - g, cy);
  line(cx - 6 - g, cy, cx + 4 - q, cy - 3 - q);
  line(cx + 4 - q, cy - 3 - q, cx + 5, cy - 20 - g);
}
}  // namespace

void warpalien() {
  erasealien();
  // twenty stars over one another, each a little larger, to a rising whistle
  for (g = 0; g < 20; g++) {
    setcolor(9);
    setlinestyle(0, 0, 1);
    star();
    if (soundon == 1) {
      sound(static_cast<std::uint16_t>(200 * g));
      delay(10);
      nosound();
    }
    delay(static_cast<std::uint16_t>(speeder / 20));
  }
  // and wiped again, smallest first
  for (g = 0; g < 20; g++) {
    setcolor(0);
    setlinestyle(0, 0, 1);
    star();
    delay(static_cast<std::uint16_t>(speeder / 30));
  }
}

}  // namespace qz
