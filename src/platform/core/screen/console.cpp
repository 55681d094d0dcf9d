// The text console over the graphics screen: 80 x 30 cells of 8 x 16 pixels. Every character
// paints its whole cell, light grey on black, and the grid of characters is kept beside the
// pixels. Writing past the last row scrolls pixels and grid up by one row.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/core/screen/font_data.h"
#include "platform/core/screen/screen_state.h"
#include "platform/services.h"

namespace qz {

namespace {

using namespace platform::screenstate;
using platform::screenw;

constexpr std::uint8_t ink = 7;  // light grey

// Every row of eight glyph bits as its eight pixels.
struct Spans {
  std::uint8_t px[256][cellw];
  constexpr Spans() : px{} {
    for (int bits = 0; bits < 256; ++bits)
      for (int b = 0; b < cellw; ++b) px[bits][b] = (bits & (0x80 >> b)) ? ink : 0;
  }
};
constexpr Spans spans;

void paintcell(int col, int row, unsigned char code) {
  const std::uint8_t* glyph = platform::fontdata::consoleglyphs[code];
  std::uint8_t* p = screen.px.data() + static_cast<std::size_t>((row - 1) * cellh) * screenw + (col - 1) * cellw;
  for (int r = 0; r < cellh; ++r, p += screenw) std::memcpy(p, spans.px[glyph[r]], cellw);
}

void scrollup() {
  std::uint8_t* px = screen.px.data();
  const std::size_t band = static_cast<std::size_t>(cellh) * screenw;
  std::memmove(px, px + band, screen.px.size() - band);
  std::memset(px + screen.px.size() - band, 0, band);
  std::memmove(screen.cells.data(), screen.cells.data() + cols, screen.cells.size() - cols);
  std::fill(screen.cells.end() - cols, screen.cells.end(), ' ');
}

void newline() {
  screen.col = 1;
  if (screen.row == rows) scrollup();
  else ++screen.row;
}

void emit(unsigned char code) {
  if (code == '\n') {
    newline();
    return;
  }
  if (code == '\r') {
    screen.col = 1;
    return;
  }
  if (code == 8) {
    if (screen.col > 1) --screen.col;
    return;
  }
  paintcell(screen.col, screen.row, code);
  // Control codes show as blanks, in the grid as on the screen.
  const char shown = code < 32 || code == 127 ? ' ' : static_cast<char>(code);
  screen.cells[static_cast<std::size_t>((screen.row - 1) * cols + screen.col - 1)] = shown;
  if (screen.col == cols) newline();
  else ++screen.col;
}

}  // namespace

void textcolor(Int) {
  // Console text is always light grey on black.
}

void clrscr() {
  screen.px.fill(0);
  resetconsole();
  ++screen.changes;
}

void gotoxy(Int col, Int row) {
  if (col < 1 || col > cols || row < 1 || row > rows) return;
  screen.col = col;
  screen.row = row;
}

void putch(Int c) {
  emit(static_cast<unsigned char>(c & 0xFF));
  ++screen.changes;
}

void print(const char* s) {
  if (s == nullptr) return;
  for (; *s != '\0'; ++s) emit(static_cast<unsigned char>(*s));
  ++screen.changes;
}

void print(Int v) { print(static_cast<Long>(v)); }

void print(Long v) {
  const std::string digits = std::to_string(v);
  print(digits.c_str());
}

void print(Char c) {
  emit(c);
  ++screen.changes;
}

namespace platform::screenstate {

void resetconsole() {
  screen.cells.fill(' ');
  screen.col = 1;
  screen.row = 1;
}

}  // namespace platform::screenstate

}  // namespace qz
