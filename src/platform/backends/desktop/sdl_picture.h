// The game's 640 x 480 picture on a window's surface: every pixel a square of a whole number
// of the surface's pixels, the picture centred on black. Only what changed since the picture
// was last drawn is drawn again.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/screen/screen.h"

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
  // Finds the pixels of `px` that differ from those drawn last (all of them after fit), and
  // returns how many of the surface's pixels drawing them would touch.
  std::int64_t changes(const std::uint8_t* px);
  // Draws onto `surface` (of the size given to fit) what changes() found; adds the surface's
  // rectangles that changed to `changed`. Returns whether any did.
  bool drawchanges(SDL_Surface* surface, const std::uint8_t* px, std::vector<SDL_Rect>& changed);
  // Both at once.
  bool draw(SDL_Surface* surface, const std::uint8_t* px, std::vector<SDL_Rect>& changed) {
    changes(px);
    return drawchanges(surface, px, changed);
  }

 private:
  struct Band {
    int y0, y1, x0, x1;  // the picture's rows and columns, inclusive
  };
  void drawrows(SDL_Surface* surface, const std::uint8_t* px, int y0, int y1, int x0, int x1);
  std::vector<Band> bands_;
  std::array<std::uint8_t, screenw * screenh> shown_{};
  bool whole_ = true;  // the surface is new: draw everything, borders too
  int w_ = screenw, h_ = screenh, scale_ = 1, left_ = 0, top_ = 0;
  std::vector<std::uint32_t> line_;
};

}  // namespace qz::platform
