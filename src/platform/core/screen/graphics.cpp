// Lines, circles and filled polygons on the 640 x 480 screen.
//
// A line is the set of pixels of its own closed formula: along the major axis every step i
// from 0 to len sets one pixel, offset across by floor((2 i m + len) / (2 len)) where m is the
// run across. The end points are put in a fixed order first, so a line and its reverse set the
// same pixels, and clipping only picks the steps that land on screen, so a shape set far off
// screen shows exactly its on-screen part. Thick lines add the two neighbours across the major
// axis; thick circles do the same, across the curve, octant by octant.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/core/screen/screen_state.h"
#include "platform/services.h"

namespace qz {

namespace {

using platform::screenh;
using platform::screenw;
using platform::screenstate::screen;

inline bool onscreen(int x, int y) {
  return static_cast<unsigned>(x) < static_cast<unsigned>(screenw) &&
         static_cast<unsigned>(y) < static_cast<unsigned>(screenh);
}

inline void put(int x, int y, std::uint8_t c) {
  if (onscreen(x, y)) screen.px[static_cast<std::size_t>(y) * screenw + x] = c;
}

// A line of len major steps and m minor steps (0 <= m <= len), starting at *start; major and
// minor are the pointer strides of one step. Wholly on screen, so nothing is checked.
template <bool Thick>
inline void fastline(std::uint8_t* p, int len, int m, std::ptrdiff_t major, std::ptrdiff_t minor,
                     std::ptrdiff_t across, std::uint8_t c) {
  const int twolen = 2 * len, twom = 2 * m;
  int err = len;
  for (int i = 0; i <= len; ++i) {
    *p = c;
    if constexpr (Thick) {
      p[-across] = c;
      p[across] = c;
    }
    p += major;
    err += twom;
    if (err >= twolen) {
      err -= twolen;
      p += minor;
    }
  }
}

// Rounds a / b up, for b > 0.
inline std::int64_t ceildiv(std::int64_t a, std::int64_t b) { return a >= 0 ? (a + b - 1) / b : -(-a / b); }

// The same line from major coordinate a0 and minor coordinate b0 (sb = +1 or -1 across), set
// through a checked plot(major, minor), for the steps whose major coordinate lies in alo..ahi
// and whose minor coordinate lies in blo..bhi.
template <class Plot>
inline void clippedline(int a0, int b0, int len, int m, int sb, int alo, int ahi, int blo, int bhi,
                        Plot plot) {
  std::int64_t i0 = std::max(0, alo - a0), i1 = std::min(len, ahi - a0);
  if (i0 > i1) return;
  if (len == 0) {
    plot(a0, b0);
    return;
  }
  // The minor offset q(i) never falls as i rises: keep the steps where it lies in qlo..qhi.
  const std::int64_t qlo = sb > 0 ? blo - b0 : b0 - bhi;
  const std::int64_t qhi = sb > 0 ? bhi - b0 : b0 - blo;
  if (qhi < 0 || qlo > m) return;
  if (m > 0) {
    const std::int64_t twol = 2 * static_cast<std::int64_t>(len), twom = 2 * static_cast<std::int64_t>(m);
    if (qlo > 0) i0 = std::max(i0, ceildiv(twol * qlo - len, twom));
    if (qhi < m) i1 = std::min(i1, ceildiv(twol * (qhi + 1) - len, twom) - 1);
    if (i0 > i1) return;
  }
  const std::int64_t num = 2 * static_cast<std::int64_t>(i0) * m + len;
  const std::int64_t twolen = 2 * static_cast<std::int64_t>(len);
  int q = static_cast<int>(num / twolen);
  int err = static_cast<int>(num - q * twolen);
  const int tl = 2 * len, twom = 2 * m;
  for (int i = static_cast<int>(i0); i <= i1; ++i) {
    plot(a0 + i, b0 + sb * q);
    err += twom;
    if (err >= tl) {
      err -= tl;
      ++q;
    }
  }
}

void drawline(int x1, int y1, int x2, int y2, int thickness, std::uint8_t c) {
  const bool thick = thickness == 3;
  const int t = thick ? 1 : 0;
  const bool xmajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
  // The fixed order: along the major axis, from the lower end.
  if (xmajor ? x1 > x2 : y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int len = xmajor ? x2 - x1 : y2 - y1;
  const int sb = xmajor ? (y2 >= y1 ? 1 : -1) : (x2 >= x1 ? 1 : -1);
  const int m = xmajor ? std::abs(y2 - y1) : std::abs(x2 - x1);
  const bool inside = std::min(x1, x2) >= t && std::max(x1, x2) < screenw - t &&
                      std::min(y1, y2) >= t && std::max(y1, y2) < screenh - t;
  if (inside) {
    std::uint8_t* p = screen.px.data() + static_cast<std::ptrdiff_t>(y1) * screenw + x1;
    const std::ptrdiff_t major = xmajor ? 1 : screenw;
    const std::ptrdiff_t minor = xmajor ? sb * screenw : sb;
    const std::ptrdiff_t across = xmajor ? screenw : 1;
    if (thick) fastline<true>(p, len, m, major, minor, across, c);
    else fastline<false>(p, len, m, major, minor, across, c);
    return;
  }
  if (xmajor) {
    clippedline(x1, y1, len, m, sb, 0, screenw - 1, -t, screenh - 1 + t, [&](int x, int y) {
      put(x, y, c);
      if (thick) {
        put(x, y - 1, c);
        put(x, y + 1, c);
      }
    });
  } else {
    clippedline(y1, x1, len, m, sb, 0, screenh - 1, -t, screenw - 1 + t, [&](int y, int x) {
      put(x, y, c);
      if (thick) {
        put(x - 1, y, c);
        put(x + 1, y, c);
      }
    });
  }
}

// The eight points of one step of the midpoint circle; (dx, dy) lies in the octant near the
// top, where the curve runs mostly across, so there the thickness goes up and down.
template <bool Thick, bool Clip>
inline void octants(int cx, int cy, int dx, int dy, std::uint8_t c) {
  auto set = [c](int x, int y) {
    if constexpr (Clip) put(x, y, c);
    else screen.px[static_cast<std::size_t>(y) * screenw + x] = c;
  };
  auto vert = [&](int x, int y) {
    set(x, y);
    if constexpr (Thick) {
      set(x, y - 1);
      set(x, y + 1);
    }
  };
  auto horiz = [&](int x, int y) {
    set(x, y);
    if constexpr (Thick) {
      set(x - 1, y);
      set(x + 1, y);
    }
  };
  vert(cx + dx, cy - dy);
  vert(cx - dx, cy - dy);
  vert(cx + dx, cy + dy);
  vert(cx - dx, cy + dy);
  horiz(cx + dy, cy - dx);
  horiz(cx - dy, cy - dx);
  horiz(cx + dy, cy + dx);
  horiz(cx - dy, cy + dx);
}

template <bool Thick, bool Clip>
void midpoint(int cx, int cy, int r, std::uint8_t c) {
  int dx = 0, dy = r, d = 1 - r;
  while (dx <= dy) {
    octants<Thick, Clip>(cx, cy, dx, dy, c);
    if (d < 0) {
      d += 2 * dx + 3;
    } else {
      d += 2 * (dx - dy) + 5;
      --dy;
    }
    ++dx;
  }
}

// Crossings of the polygon's edges with one row, kept between calls.
std::vector<double> crossings;

}  // namespace

void initgraph(Int*, Int*, const char*) {
  // The screen starts cleared, console and all, with its default palette and drawing state.
  screen.px.fill(0);
  platform::screenstate::resetdrawing();
  platform::screenstate::resetconsole();
  ++screen.changes;
}

void closegraph() {
  // Nothing to give back: the last picture stays for whoever looks at it after the game.
}

void setcolor(Int c) { screen.colour = static_cast<std::uint8_t>(c & 15); }

void setlinestyle(Int, Int, Int thickness) { screen.thickness = thickness == 3 ? 3 : 1; }

void line(Int x1, Int y1, Int x2, Int y2) {
  drawline(x1, y1, x2, y2, screen.thickness, screen.colour);
  ++screen.changes;
}

void circle(Int x, Int y, Int r) {
  const int cx = x, cy = y, rad = r;
  const std::uint8_t c = screen.colour;
  ++screen.changes;
  if (rad < 0) return;
  if (rad == 0) {
    put(cx, cy, c);
    return;
  }
  const int t = screen.thickness == 3 ? 1 : 0;
  const bool inside = cx - rad - t >= 0 && cx + rad + t < screenw && cy - rad - t >= 0 &&
                      cy + rad + t < screenh;
  if (t) {
    if (inside) midpoint<true, false>(cx, cy, rad, c);
    else midpoint<true, true>(cx, cy, rad, c);
  } else {
    if (inside) midpoint<false, false>(cx, cy, rad, c);
    else midpoint<false, true>(cx, cy, rad, c);
  }
}

void setfillstyle(Int, Int color) { screen.fillcolour = static_cast<std::uint8_t>(color & 15); }

// Fills every pixel whose corner point lies inside the polygon (even-odd rule, each edge
// counted from its upper end and not at its lower one), then draws the closed outline.
void fillpoly(Int npoints, const Int* points) {
  ++screen.changes;
  if (npoints < 1 || points == nullptr) return;
  const int n = npoints;
  int ymin = points[1], ymax = points[1];
  for (int i = 1; i < n; ++i) {
    ymin = std::min<int>(ymin, points[2 * i + 1]);
    ymax = std::max<int>(ymax, points[2 * i + 1]);
  }
  const std::uint8_t fc = screen.fillcolour;
  for (int y = std::max(0, ymin); y <= std::min(screenh - 1, ymax); ++y) {
    crossings.clear();
    for (int i = 0; i < n; ++i) {
      const int j = (i + 1) % n;
      const int xa = points[2 * i], ya = points[2 * i + 1];
      const int xb = points[2 * j], yb = points[2 * j + 1];
      if (ya == yb) continue;
      const int lo = std::min(ya, yb), hi = std::max(ya, yb);
      if (y < lo || y >= hi) continue;
      const double num = static_cast<double>(xa) * (yb - ya) + static_cast<double>(y - ya) * (xb - xa);
      crossings.push_back(num / (yb - ya));
    }
    std::sort(crossings.begin(), crossings.end());
    std::uint8_t* row = screen.px.data() + static_cast<std::size_t>(y) * screenw;
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
      const double l = std::ceil(crossings[k]), r = std::floor(crossings[k + 1]);
      const int from = static_cast<int>(std::max(0.0, l));
      const int to = static_cast<int>(std::min<double>(screenw - 1, r));
      if (from <= to) std::fill(row + from, row + to + 1, fc);
    }
  }
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    drawline(points[2 * i], points[2 * i + 1], points[2 * j], points[2 * j + 1], screen.thickness,
             screen.colour);
  }
}

namespace platform::screenstate {

void thinline(int x1, int y1, int x2, int y2) { drawline(x1, y1, x2, y2, 1, screen.colour); }

}  // namespace platform::screenstate

}  // namespace qz
