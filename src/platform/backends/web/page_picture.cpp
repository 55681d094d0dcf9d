// The picture as the page's canvas takes it: the game's palette indices as RGBA, in the
// module's memory, where the page's script puts it on the canvas from. Only the rows that
// differ from those put last are turned into colours, here rather than in the script, where
// the same work took four times as long.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/core/screen/screen.h"

namespace qz::platform {
namespace {

std::array<std::uint32_t, screenw * screenh> rgba;  // R, G, B, A in memory, row by row
std::array<std::uint8_t, screenw * screenh> shown;   // the indices of what rgba holds

}  // namespace
}  // namespace qz::platform

extern "C" {

EMSCRIPTEN_KEEPALIVE std::uint32_t* qz_page_rgba() { return qz::platform::rgba.data(); }

// Brings the picture up to the screen's (all of it when `whole`): the rows that changed,
// [top, bottom), as top << 16 | bottom, or 0 when none did.
EMSCRIPTEN_KEEPALIVE std::uint32_t qz_page_picture(int whole) {
  using namespace qz::platform;
  const auto& pal = palette();
  std::uint32_t colour[16];
  for (int i = 0; i < 16; ++i)
    colour[i] = 0xFF000000u | (pal[i] & 0xFF) << 16 | (pal[i] & 0xFF00) | pal[i] >> 16;
  const std::uint8_t* px = pixels();
  int top = screenh, bottom = 0;
  for (int y = 0; y < screenh; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * screenw;
    if (!whole && std::memcmp(px + at, shown.data() + at, screenw) == 0) continue;
    top = std::min(top, y);
    bottom = y + 1;
    std::memcpy(shown.data() + at, px + at, screenw);
    for (std::size_t i = at; i < at + screenw; ++i) rgba[i] = colour[px[i] & 15];
  }
  return bottom ? static_cast<std::uint32_t>(top) << 16 | static_cast<std::uint32_t>(bottom) : 0;
}

}  // extern "C"
