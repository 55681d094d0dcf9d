// The game's 640 x 480 picture on a window's surface: every pixel a square of a whole number
// of the surface's pixels, the picture centred on black. Only what changed since the picture
// was last drawn is drawn again.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/screen.h"

namespace qz::platform {

// The largest whole factor by which the picture fits into w x h; at least 1.
int fitscale(int w, int h);

class Picture {
 public:
  // A surface of w x h pixels, showing the picture at `scale` (0: the largest that fits); the
  // next draw draws it all.
  void fit(int w, int h, int scale = 0);
  int scale() const { return scale_; }
  SDL_Rect area() const;  // where the picture lies on the surface
  // Draws onto `surface` (of the size given to fit) the pixels that differ from those drawn
  // last; adds the surface's rectangles that changed to `changed`. Returns whether any did.
  bool draw(SDL_Surface* surface, const std::uint8_t* px, std::vector<SDL_Rect>& changed);

 private:
  void drawrows(SDL_Surface* surface, const std::uint8_t* px, int y0, int y1, int x0, int x1);
  std::array<std::uint8_t, screenw * screenh> shown_{};
  bool whole_ = true;  // the surface is new: draw everything, borders too
  int w_ = screenw, h_ = screenh, scale_ = 1, left_ = 0, top_ = 0;
  std::vector<std::uint32_t> line_;
};

}  // namespace qz::platform
