// The two built-in fonts, turned into arrays when the program is built: the stroked triplex
// letters and the 8 x 16 glyphs of the text console.
#pragma once

#include <cstdint>

namespace qz::platform::fontdata {

// A stroked glyph: its left and right bearing and its vertices, in font units (y downwards,
// the top of the capitals at -12, the base line at 9). The vertices are strokepoints[first] ..
// strokepoints[first + count - 1]; a vertex whose x is penup lifts the pen before the next one.
struct StrokeGlyph {
  std::int8_t left, right;
  std::uint16_t first, count;
};
constexpr std::int8_t penup = -128;
constexpr int firststroke = 32;   // the table holds the characters 32 .. 126
constexpr int strokecount = 95;
constexpr int captop = -12;       // the top of the capitals, where the current position lies
constexpr int baseline = 9;
extern const StrokeGlyph strokeglyphs[strokecount];
extern const std::int8_t strokepoints[][2];

// The console glyphs by character code: 16 rows from the top, bit 7 the leftmost pixel.
// Codes without a glyph of their own are blank.
extern const std::uint8_t consoleglyphs[256][16];

}  // namespace qz::platform::fontdata
