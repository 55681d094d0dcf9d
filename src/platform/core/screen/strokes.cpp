// Stroked triplex text. A font unit is 2 size / 7 pixels, so the capitals (21 units from their
// top to the base line) stand 6 size pixels tall: 18 at size 3, 30 at size 5. The top of the
// capitals lies on the current position, and the text moves it to its end.
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/core/screen/font_data.h"
#include "platform/core/screen/screen_state.h"
#include "platform/services.h"

namespace qz {

namespace {

using platform::screenstate::screen;
namespace fd = platform::fontdata;

// units * 2 size / 7, rounded to the nearest pixel (halves upwards).
inline int scaled(int units, int size) {
  const int num = 2 * (units * 2 * size) + 7;
  const int den = 14;
  return num >= 0 ? num / den : -((-num + den - 1) / den);
}

}  // namespace

void settextstyle(Int, Int, Int size) { screen.textsize = std::clamp<int>(size, 1, 10); }

void moveto(Int x, Int y) {
  screen.curx = x;
  screen.cury = y;
}

void outtext(const char* s) {
  if (s == nullptr) return;
  screen.texts.emplace_back(s);
  ++screen.changes;
  const int size = screen.textsize;
  const int y0 = screen.cury;
  // Each letter starts on a whole pixel, so text drawn in pieces looks the same as in one.
  int pen = screen.curx;
  for (const char* q = s; *q != '\0'; ++q) {
    const int code = static_cast<unsigned char>(*q);
    if (code < fd::firststroke || code >= fd::firststroke + fd::strokecount) continue;
    const fd::StrokeGlyph& g = fd::strokeglyphs[code - fd::firststroke];
    bool down = false;
    int px = 0, py = 0;
    for (int i = 0; i < g.count; ++i) {
      const std::int8_t* v = fd::strokepoints[g.first + i];
      if (v[0] == fd::penup) {
        down = false;
        continue;
      }
      const int nx = pen + scaled(v[0] - g.left, size);
      const int ny = y0 + scaled(v[1] - fd::captop, size);
      if (down) platform::screenstate::thinline(px, py, nx, ny);
      px = nx;
      py = ny;
      down = true;
    }
    pen += scaled(g.right - g.left, size);
  }
  screen.curx = static_cast<Int>(pen);
}

}  // namespace qz
