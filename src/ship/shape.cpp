// The ship's outline in its eight directions, drawn and erased at its three corners.
#include "game/game_state.h"
#include "platform/services.h"
#include "ship/ship.h"

namespace qz {

// Corner 2 is the nose, the edge from corner 3 to corner 1 the tail. The straight headings share
// one triangle and the diagonal ones another; neither reaches more than 10 pixels out on an axis.
void pos() {
  switch (p) {
    case 1:
      x1 = x - 8;  y1 = y + 10;  x2 = x;       y2 = y - 10;  x3 = x + 8;  y3 = y + 10;
      break;
    case 2:
      x1 = x - 10; y1 = y;       x2 = x + 10;  y2 = y - 10;  x3 = x;      y3 = y + 10;
      break;
    case 3:
      x1 = x - 10; y1 = y - 8;   x2 = x + 10;  y2 = y;       x3 = x - 10; y3 = y + 8;
      break;
    case 4:
      x1 = x;      y1 = y - 10;  x2 = x + 10;  y2 = y + 10;  x3 = x - 10; y3 = y;
      break;
    case 5:
      x1 = x + 8;  y1 = y - 10;  x2 = x;       y2 = y + 10;  x3 = x - 8;  y3 = y - 10;
      break;
    case 6:
      x1 = x + 10; y1 = y;       x2 = x - 10;  y2 = y + 10;  x3 = x;      y3 = y - 10;
      break;
    case 7:
      x1 = x + 10; y1 = y + 8;   x2 = x - 10;  y2 = y;       x3 = x + 10; y3 = y - 8;
      break;
    case 8:
      x1 = x;      y1 = y + 10;  x2 = x - 10;  y2 = y - 10;  x3 = x + 10; y3 = y;
      break;
    default:
      break;
  }
}

void draw() {
  setcolor(15);
  if (invis > 0) setcolor(7);  // grey while phasing
  setlinestyle(0, 0, 1);
  line(x1, y1, x2, y2);
  line(x2, y2, x3, y3);
  line(x3, y3, x1, y1);
  if (shieldon == 1) {
    setcolor(9);
    if (shields < 20) setcolor(6);  // the ring browns as the shield runs out
    circle(x, y, 12);
  }
}

// the same lines in the same order and direction, so that exactly the drawn pixels go
void draw2() {
  setcolor(0);
  setlinestyle(0, 0, 1);
  line(x1, y1, x2, y2);
  line(x2, y2, x3, y3);
  line(x3, y3, x1, y1);
  if (shieldon == 1) circle(x, y, 12);
}

}  // namespace qz
