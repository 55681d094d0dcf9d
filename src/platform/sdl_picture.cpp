/*
 * Blows the palette-index picture up onto a 32-bit surface (or any other, more slowly) and
 * repaints as little of it as it can. fit works out scale and offsets and sets whole_; draw then
 * either paints everything or compares the picture with shown_, passes each differing band to
 * drawrows and copies it into shown_. shown_ has to mirror what the surface holds, so a surface
 * that is new or has lost its contents needs fit before the next draw.
 */
#include "platform/sdl_picture.h"

#include <algorithm>
#include <cstring>

namespace qz::platform {

// Whole division rounds down: 1920 x 1080 gives min(3, 2) = 2. Below 640 x 480 it gives 0, which
// is raised to 1.
int fitscale(int w, int h) { return std::max(1, std::min(w / screenw, h / screenh)); }

void Picture::fit(int w, int h, int scale) {
  w_ = std::max(w, 1);
  h_ = std::max(h, 1);
  scale_ = scale > 0 ? scale : fitscale(w_, h_);
  // Negative when the picture is larger than the surface: a width of 600 at scale 1 gives -20, so
  // drawing has to clip.
  left_ = (w_ - screenw * scale_) / 2;
  top_ = (h_ - screenh * scale_) / 2;
  whole_ = true;
}

SDL_Rect Picture::area() const { return {left_, top_, screenw * scale_, screenh * scale_}; }

void Picture::drawrows(SDL_Surface* surface, const std::uint8_t* px, int y0, int y1, int x0,
                       int x1) {
  const auto& pal = palette();
  std::uint32_t colour[16];
  for (int i = 0; i < 16; ++i)
    colour[i] = SDL_MapRGB(surface->format, static_cast<Uint8>(pal[i] >> 16),
                           static_cast<Uint8>(pal[i] >> 8), static_cast<Uint8>(pal[i]));
  const int s = scale_;
  // The surface's columns and rows that the picture's [x0, x1] x [y0, y1] covers, clipped.
  const int dx0 = std::max(0, left_ + x0 * s), dx1 = std::min(w_, left_ + (x1 + 1) * s);
  if (dx0 >= dx1) return;
  if (surface->format->BytesPerPixel != 4) {
    // Not the usual 32-bit surface: a block at a time.
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        SDL_Rect r{left_ + x * s, top_ + y * s, s, s};
        SDL_FillRect(surface, &r, colour[px[y * screenw + x] & 15]);
      }
    return;
  }
  const bool lock = SDL_MUSTLOCK(surface);
  if (lock && SDL_LockSurface(surface) != 0) return;
  line_.resize(static_cast<std::size_t>(screenw) * s);
  for (int y = y0; y <= y1; ++y) {
    const std::uint8_t* src = px + y * screenw;
    std::uint32_t* out = line_.data();
    for (int x = x0; x <= x1; ++x) {
      const std::uint32_t c = colour[src[x] & 15];
      for (int i = 0; i < s; ++i) *out++ = c;
    }
    // Skips the pixels cut off at the left: with left_ -20, x0 0 and scale 1, dx0 is 0 and copying
    // starts at pixel 20.
    const std::uint32_t* from = line_.data() + (dx0 - (left_ + x0 * s));
    const std::size_t bytes = static_cast<std::size_t>(dx1 - dx0) * 4;
    for (int i = 0; i < s; ++i) {
      const int dy = top_ + y * s + i;
      if (dy < 0 || dy >= h_) continue;
      // Rows are pitch bytes apart, which may be more than the width times 4.
      auto* row = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(dy) * surface->pitch;
      std::memcpy(row + static_cast<std::ptrdiff_t>(dx0) * 4, from, bytes);
    }
  }
  if (lock) SDL_UnlockSurface(surface);
}

bool Picture::draw(SDL_Surface* surface, const std::uint8_t* px, std::vector<SDL_Rect>& changed) {
  const SDL_Rect bounds{0, 0, w_, h_};
  if (whole_) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    drawrows(surface, px, 0, screenh - 1, 0, screenw - 1);
    std::memcpy(shown_.data(), px, shown_.size());
    changed.push_back(bounds);
    whole_ = false;
    return true;
  }
  auto rowdiffers = [&](int y) {
    return std::memcmp(px + y * screenw, shown_.data() + y * screenw, screenw) != 0;
  };
  bool any = false;
  int y = 0;
  while (y < screenh) {
    if (!rowdiffers(y)) {
      ++y;
      continue;
    }
    // A band of changed rows, allowing short gaps, so that a few rectangles cover a frame.
    int y0 = y, y1 = y, gap = 0;
    // Up to eight equal rows are bridged; a ninth ends the band. y1 stays on the last changed row,
    // so a trailing gap isn't drawn.
    for (++y; y < screenh && gap <= 8; ++y) {
      if (rowdiffers(y)) {
        y1 = y;
        gap = 0;
      } else {
        ++gap;
      }
    }
    int x0 = screenw, x1 = -1;
    for (int r = y0; r <= y1; ++r) {
      const std::uint8_t* a = px + r * screenw;
      const std::uint8_t* b = shown_.data() + r * screenw;
      int lo = 0, hi = screenw - 1;
      while (lo <= hi && a[lo] == b[lo]) ++lo;
      // An equal row inside a gap. Past this check the row differs at lo, which stops the scan
      // from the right.
      if (lo > hi) continue;
      while (a[hi] == b[hi]) --hi;
      x0 = std::min(x0, lo);
      x1 = std::max(x1, hi);
    }
    drawrows(surface, px, y0, y1, x0, x1);
    // Whole rows can be copied, as outside x0..x1 both pictures already agree.
    std::memcpy(shown_.data() + y0 * screenw, px + y0 * screenw,
                static_cast<std::size_t>(y1 - y0 + 1) * screenw);
    SDL_Rect r{left_ + x0 * scale_, top_ + y0 * scale_, (x1 - x0 + 1) * scale_,
               (y1 - y0 + 1) * scale_};
    SDL_Rect clipped;
    if (SDL_IntersectRect(&r, &bounds, &clipped)) changed.push_back(clipped);
    any = true;
  }
  return any;
}

}  // namespace qz::platform
