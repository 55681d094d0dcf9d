// The screen as a whole: resetting it, and looking at its pixels, console grid and texts.
#include "platform/core/screen/screen.h"

#include <string>

#include "platform/host.h"
#include "platform/core/screen/screen_state.h"
#include "platform/core/state.h"

namespace qz::platform {

using screenstate::screen;

namespace screenstate {

void resetdrawing() {
  screen.colour = 15;
  screen.thickness = 1;
  screen.fillcolour = 15;
  screen.textsize = 1;
  screen.curx = 0;
  screen.cury = 0;
}

}  // namespace screenstate

void resetscreen() {
  screen.px.fill(0);
  screenstate::resetdrawing();
  screenstate::resetconsole();
  screen.texts.clear();
  screen.textsforgotten = 0;
  ++screen.changes;
}

const std::uint8_t* pixels() { return screen.px.data(); }

void savescreen(StateWriter& w) {
  packnibbles(screen.px.data(), screen.px.size(), w.room(screen.px.size() / 2));
  w.u8(screen.colour);
  w.u8(static_cast<std::uint8_t>(screen.thickness));
  w.u8(screen.fillcolour);
  w.u8(static_cast<std::uint8_t>(screen.textsize));
  w.u32(static_cast<std::uint32_t>(screen.curx));
  w.u32(static_cast<std::uint32_t>(screen.cury));
  w.bytes(screen.cells.data(), screen.cells.size());
  w.u8(static_cast<std::uint8_t>(screen.col));
  w.u8(static_cast<std::uint8_t>(screen.row));
}

void loadscreen(StateReader& r) {
  if (const std::uint8_t* packed = r.part(screen.px.size() / 2))
    unpacknibbles(packed, screen.px.size(), screen.px.data());
  screen.colour = r.u8();
  screen.thickness = r.u8();
  screen.fillcolour = r.u8();
  screen.textsize = r.u8();
  screen.curx = static_cast<std::int32_t>(r.u32());
  screen.cury = static_cast<std::int32_t>(r.u32());
  r.bytes(screen.cells.data(), screen.cells.size());
  screen.col = r.u8();
  screen.row = r.u8();
  r.check(screen.colour < 16 && screen.fillcolour < 16 &&
          (screen.thickness == 1 || screen.thickness == 3) && screen.textsize >= 1 &&
          screen.textsize <= 10 && screen.col >= 1 && screen.col <= screenstate::cols &&
          screen.row >= 1 && screen.row <= screenstate::rows);
  ++screen.changes;
}

std::uint64_t screenchanges() { return screen.changes; }

const std::array<std::uint32_t, 16>& palette() {
  static constexpr std::array<std::uint32_t, 16> vga = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  return vga;
}

std::string consolerow(int row) {
  if (row < 1 || row > screenstate::rows) return std::string(screenstate::cols, ' ');
  return std::string(screen.cells.data() + (row - 1) * screenstate::cols, screenstate::cols);
}

const std::vector<std::string>& outtexts() { return screen.texts; }

std::size_t outtextsforgotten() { return screen.textsforgotten; }

void forgetouttexts() {
  screen.textsforgotten += screen.texts.size();
  screen.texts.clear();
}

}  // namespace qz::platform

namespace qz::host {

std::uint8_t pixel(int x, int y) {
  if (x < 0 || x >= screenwidth || y < 0 || y >= screenheight) return 0;
  return platform::pixels()[static_cast<std::size_t>(y) * screenwidth + x];
}

const std::uint8_t* framebuffer() { return platform::pixels(); }

std::string consoleline(int row) { return platform::consolerow(row); }

std::vector<std::string> texts() { return platform::outtexts(); }

}  // namespace qz::host
