// The text console: cells on the pixels, the cursor's moves, scrolling and the grid of
// characters kept beside the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/screen/font_data.h"
#include "platform/host.h"
#include "platform/core/screen/screen.h"
#include "platform/services.h"
#include "support/session.h"

namespace {

using qz::Char;
using qz::Int;
using qz::Long;
using qz::platform::consolerow;
using qz::platform::screenw;

// Pixels lie row after row, one byte each, screenw to a row. Nothing checks the range, so callers
// keep x and y on the screen.
std::uint8_t at(int x, int y) { return qz::platform::pixels()[y * screenw + x]; }

// The screen in white, so a cell that is not painted whole shows it.
void whitescreen() {
  qz::test::starttest();
  qz::setfillstyle(1, 15);
  qz::setcolor(15);
  // The corners are the outermost pixels themselves. Fill and outline are both 15, so the border
  // fillpoly draws is white too.
  const Int all[] = {0, 0, 639, 0, 639, 479, 0, 479};
  qz::fillpoly(4, all);
}

// Whether cell (col, row) shows character c: glyph pixels light grey, the rest black.
::testing::AssertionResult shows(int col, int row, unsigned char c) {
  // A glyph is 16 bytes, one per pixel row, with the leftmost pixel in the high bit. The unsigned
  // c keeps codes above 127 from becoming negative indexes.
  const std::uint8_t* glyph = qz::platform::fontdata::consoleglyphs[c];
  for (int r = 0; r < 16; ++r)
    for (int b = 0; b < 8; ++b) {
      // Cells count from 1 and pixels from 0: cell (80, 29) starts at x = 632, y = 448.
      const int x = 8 * (col - 1) + b, y = 16 * (row - 1) + r;
      const int want = (glyph[r] & (0x80 >> b)) ? 7 : 0;
      if (at(x, y) != want)
        return ::testing::AssertionFailure() << "cell " << col << "," << row << " pixel " << x << "," << y
                                             << " is " << int(at(x, y)) << ", not " << want;
    }
  return ::testing::AssertionSuccess();
}

// Pads s with blanks to a full row. s may hold at most 80 characters, as the unsigned subtraction
// would wrap round beyond that.
std::string row80(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

TEST(Console, CharacterPaintsItsWholeCellAtTheCursor) {
  struct Case {
    int col, row;
    char c;
  };
  // (The last cell of all scrolls the screen; that is tested below.)
  const std::vector<Case> cases = {{1, 1, 'A'}, {80, 29, 'g'}, {1, 30, 'y'}, {41, 15, '#'}, {75, 18, '0'}, {3, 7, ' '}};
  for (const Case& k : cases) {
    // Repainted for each case, so the neighbours checked below are white and not part of an
    // earlier character.
    whitescreen();
    qz::gotoxy(static_cast<Int>(k.col), static_cast<Int>(k.row));
    qz::putch(k.c);
    EXPECT_TRUE(shows(k.col, k.row, static_cast<unsigned char>(k.c)));
    // The cells around it keep the picture underneath.
    if (k.col > 1) {
      // The pixel just left of the cell's top left corner: for (41, 15) that is x = 319, y = 224.
      // In column 1 it would be off the screen.
      EXPECT_EQ(at(8 * (k.col - 1) - 1, 16 * (k.row - 1)), 15);
    }
    if (k.row > 1) {
      EXPECT_EQ(at(8 * (k.col - 1), 16 * (k.row - 1) - 1), 15);
    }
    // Rows are asked for from 1, but the string's columns count from 0.
    EXPECT_EQ(consolerow(k.row)[k.col - 1], k.c);
  }
}

TEST(Console, CursorMovesOnNewlineWrapAndBackspace) {
  struct Case {
    const char* name;
    int col, row;          // where writing starts
    std::vector<int> out;  // codes given to putch
    int checkrow;
    std::string want;      // that row afterwards
    int nextcol, nextrow;  // where the next character lands
  };
  // In the wrap case x and y fill columns 79 and 80, and z lands in column 1 of row 3. In the last
  // case the blank wipes the 2, and the second backspace returns to column 2.
  const std::vector<Case> cases = {
      {"newline", 5, 3, {'a', 'b', '\n', 'c'}, 4, "c", 2, 4},
      {"wrap at column 80", 79, 2, {'x', 'y', 'z'}, 3, "z", 2, 3},
      {"backspace", 1, 5, {'a', 'b', 8, 'c'}, 5, "ac", 3, 5},
      {"backspace stops at column 1", 1, 6, {8, 8, 'q'}, 6, "q", 2, 6},
      {"backspace over a digit, as the number entry does", 1, 8, {'4', '2', 8, ' ', 8}, 8, "4", 2, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::starttest();
    qz::gotoxy(static_cast<Int>(c.col), static_cast<Int>(c.row));
    for (int code : c.out) qz::putch(static_cast<Int>(code));
    // Blanks are expected before the text only on the row where writing began; after a newline or
    // a wrap the text starts in column 1.
    EXPECT_EQ(consolerow(c.checkrow), row80(std::string(c.col > 1 && c.checkrow == c.row ? c.col - 1 : 0, ' ') + c.want));
    // The star shows where the cursor stands. It comes after the row comparison because it changes
    // the row.
    qz::putch('*');
    EXPECT_EQ(consolerow(c.nextrow)[c.nextcol - 1], '*');
    EXPECT_TRUE(shows(c.nextcol, c.nextrow, '*'));
  }
  // The row that wrapped holds its first two characters at the end.
  qz::test::starttest();
  qz::gotoxy(79, 2);
  qz::print("xyz");
  EXPECT_EQ(consolerow(2).substr(78), "xy");
}

TEST(Console, BackspacePaintsNothing) {
  whitescreen();
  qz::gotoxy(10, 10);
  qz::putch(8);
  // Covers columns 9 and 10 of row 10, the cell the cursor moves to and the one it leaves: x 64 to
  // 79, y 144 to 159.
  for (int y = 16 * 9; y < 16 * 10; ++y)
    for (int x = 8 * 8; x < 8 * 10; ++x) ASSERT_EQ(at(x, y), 15) << x << "," << y;
}

TEST(Console, WritingPastTheLastRowScrollsPixelsAndGrid) {
  struct Case {
    const char* name;
    const char* last;  // written from (1, 30)
  };
  // A null text stands for the case that puts a single L in cell (80, 30).
  const std::vector<Case> cases = {{"newline on the last row", "last\n"},
                                   {"a character in the last cell", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::starttest();
    qz::gotoxy(1, 1);
    qz::print("top");
    qz::gotoxy(1, 2);
    qz::print("second");
    qz::setcolor(12);
    qz::line(300, 40, 300, 40);  // a graphics pixel in row 3 moves up with the text
    if (c.last) {
      qz::gotoxy(1, 30);
      qz::print(c.last);
    } else {
      qz::gotoxy(80, 30);
      qz::putch('L');
    }
    EXPECT_EQ(consolerow(1), row80("second"));
    EXPECT_TRUE(shows(1, 1, 's'));
    // Scrolling moves the picture up one text row of 16 pixels, so y = 40 becomes 24.
    EXPECT_EQ(at(300, 24), 12);
    EXPECT_EQ(at(300, 40), 0);
    EXPECT_EQ(consolerow(29), c.last ? row80("last") : std::string(79, ' ') + "L");
    EXPECT_TRUE(c.last ? shows(1, 29, 'l') : shows(80, 29, 'L'));
    EXPECT_EQ(consolerow(30), row80(""));
    // Row 30 starts at pixel row 16 * 29 = 464. This runs before the n is painted there.
    for (int y = 464; y < 480; ++y)
      for (int x = 0; x < screenw; ++x) ASSERT_EQ(at(x, y), 0) << x << "," << y;
    // The cursor waits at the start of the fresh last row.
    qz::putch('n');
    EXPECT_EQ(consolerow(30), row80("n"));
  }
}

TEST(Console, ClrscrAndInitgraphBlankEveryPixelAndCell) {
  struct Case {
    const char* name;
    void (*blank)();
  };
  const std::vector<Case> cases = {{"clrscr", [] { qz::clrscr(); }},
                                   {"initgraph", [] {
                                      Int driver = 0, mode = 0;
                                      qz::initgraph(&driver, &mode, "");
                                    }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // White pixels and some text first, so that both the screen and the grid have something to
    // lose.
    whitescreen();
    qz::gotoxy(20, 20);
    qz::print("old page");
    c.blank();
    const std::uint8_t* p = qz::platform::pixels();
    for (int i = 0; i < 640 * 480; ++i) ASSERT_EQ(p[i], 0) << i;
    for (int r = 1; r <= 30; ++r) EXPECT_EQ(consolerow(r), row80("")) << r;
    // The old text left the cursor at column 28 of row 20, so an h in the first cell shows that
    // blanking also sends it home.
    qz::putch('h');
    EXPECT_EQ(consolerow(1), row80("h"));
  }
}

TEST(Console, PrintsNumbersInDecimalAndCharsAsCharacters) {
  struct Case {
    void (*out)();
    std::string want;
  };
  // The lowest Long is written as a subtraction because 2147483648 does not fit an int before the
  // minus applies. The comma must come out as itself, not as its code 44.
  const std::vector<Case> cases = {
      {[] { qz::print(static_cast<Int>(0)); }, "0"},
      {[] { qz::print(static_cast<Int>(-32768)); }, "-32768"},
      {[] { qz::print(static_cast<Int>(9)); qz::print(" "); }, "9 "},
      {[] { qz::print(static_cast<Long>(2147483647)); }, "2147483647"},
      {[] { qz::print(static_cast<Long>(-2147483647 - 1)); }, "-2147483648"},
      {[] { qz::print(static_cast<Char>(',')); }, ","},
      {[] { qz::print("ON "); qz::print(static_cast<Char>('Y')); }, "ON Y"},
  };
  for (const Case& c : cases) {
    qz::test::starttest();
    qz::gotoxy(1, 4);
    c.out();
    EXPECT_EQ(consolerow(4), row80(c.want));
  }
}

TEST(Console, GotoxyOutsideTheGridLeavesTheCursor) {
  qz::test::starttest();
  qz::gotoxy(5, 5);
  // One step past each edge, then both negative. Clamping instead of ignoring would show too: (81,
  // 5) would leave the cursor in column 80.
  const std::vector<std::pair<int, int>> bad = {{0, 5}, {81, 5}, {5, 0}, {5, 31}, {-1, -1}};
  for (const auto& [c, r] : bad) qz::gotoxy(static_cast<Int>(c), static_cast<Int>(r));
  qz::putch('k');
  EXPECT_EQ(consolerow(5)[4], 'k');
}

}  // namespace
