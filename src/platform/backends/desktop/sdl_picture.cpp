/*
 * Scales a picture of palette indices onto an SDL surface by a whole factor and repaints only what
 * differs from a kept copy of the last one. fit sets the geometry and makes everything due;
 * changes compares new pixels with the copy and leaves bands of rows; drawchanges paints those
 * bands, updates the copy and reports rectangles. drawchanges compares nothing itself, so changes
 * must run first, on the same pixels.
 */
#include "platform/backends/desktop/sdl_picture.h"

#include <algorithm>
#include <cstring>

namespace qz::platform {

// A 1300 x 1000 area gives min(2, 2) = 2; 600 x 400 gives 0, raised to 1, and the picture then
// overhangs the surface.
int fitscale(int w, int h) { return std::max(1, std::min(w / screenw, h / screenh)); }

void Picture::fit(int w, int h, int scale) {
  w_ = std::max(w, 1);
  h_ = std::max(h, 1);
  scale_ = scale > 0 ? scale : fitscale(w_, h_);
  // Negative when the surface is smaller than the picture: width 600 at scale 1 gives -20, which
  // cuts both sides alike. drawrows clips for this.
  left_ = (w_ - screenw * scale_) / 2;
  top_ = (h_ - screenh * scale_) / 2;
  whole_ = true;
  bands_.clear();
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
    // line_ begins at the unclipped left edge of x0, so the columns cut off there are skipped:
    // with left_ -20 and x0 0, copying starts 20 entries in.
    const std::uint32_t* from = line_.data() + (dx0 - (left_ + x0 * s));
    const std::size_t bytes = static_cast<std::size_t>(dx1 - dx0) * 4;
    for (int i = 0; i < s; ++i) {
      const int dy = top_ + y * s + i;
      if (dy < 0 || dy >= h_) continue;
      // pitch counts bytes and may exceed the row's visible width, hence the byte pointer.
      auto* row = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(dy) * surface->pitch;
      std::memcpy(row + static_cast<std::ptrdiff_t>(dx0) * 4, from, bytes);
    }
  }
  if (lock) SDL_UnlockSurface(surface);
}

std::int64_t Picture::changes(const std::uint8_t* px) {
  bands_.clear();
  // A new surface holds nothing of the picture, so comparing with shown_ would mislead; the
  // borders count too.
  if (whole_) return static_cast<std::int64_t>(w_) * h_;
  auto rowdiffers = [&](int y) {
    return std::memcmp(px + y * screenw, shown_.data() + y * screenw, screenw) != 0;
  };
  std::int64_t touched = 0;
  int y = 0;
  while (y < screenh) {
    if (!rowdiffers(y)) {
      ++y;
      continue;
    }
    // A band of changed rows, allowing short gaps, so that a few rectangles cover a frame.
    Band b{y, y, screenw, -1};
    int gap = 0;
    // Changed rows 10 and 19 share a band, with 8 equal rows between; rows 10 and 20 do not. y1
    // stays on the last changed row, so a trailing gap is not drawn.
    for (++y; y < screenh && gap <= 8; ++y) {
      if (rowdiffers(y)) {
        b.y1 = y;
        gap = 0;
      } else {
        ++gap;
      }
    }
    for (int r = b.y0; r <= b.y1; ++r) {
      const std::uint8_t* now = px + r * screenw;
      const std::uint8_t* was = shown_.data() + r * screenw;
      int lo = 0, hi = screenw - 1;
      while (lo <= hi && now[lo] == was[lo]) ++lo;
      // Equal rows inside a gap are left out; past this point a difference exists, which stops the
      // scan from the right.
      if (lo > hi) continue;
      while (now[hi] == was[hi]) --hi;
      b.x0 = std::min(b.x0, lo);
      b.x1 = std::max(b.x1, hi);
    }
    bands_.push_back(b);
    touched += static_cast<std::int64_t>(b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1) * scale_ * scale_;
  }
  return touched;
}

bool Picture::drawchanges(SDL_Surface* surface, const std::uint8_t* px,
                          std::vector<SDL_Rect>& changed) {
  const SDL_Rect bounds{0, 0, w_, h_};
  if (whole_) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    drawrows(surface, px, 0, screenh - 1, 0, screenw - 1);
    std::memcpy(shown_.data(), px, shown_.size());
    changed.push_back(bounds);
    whole_ = false;
    return true;
  }
  for (const Band& b : bands_) {
    drawrows(surface, px, b.y0, b.y1, b.x0, b.x1);
    // Whole rows are copied though only x0 to x1 was drawn: outside those columns the two already
    // agree.
    std::memcpy(shown_.data() + b.y0 * screenw, px + b.y0 * screenw,
                static_cast<std::size_t>(b.y1 - b.y0 + 1) * screenw);
    SDL_Rect r{left_ + b.x0 * scale_, top_ + b.y0 * scale_, (b.x1 - b.x0 + 1) * scale_,
               (b.y1 - b.y0 + 1) * scale_};
    SDL_Rect clipped;
    if (SDL_IntersectRect(&r, &bounds, &clipped)) changed.push_back(clipped);
  }
  const bool any = !bands_.empty();
  bands_.clear();
  return any;
}

}  // namespace qz::platform
