/*
 * Scripted key presses drive the console number entry and the speed screen built on it, and the
 * tests then read back both the returned or stored value and the text cells left on the console. A
 * session is opened with its keys before the code under test runs, since that code takes its input
 * from them. The call is wrapped in waits, whose result tells whether it was still wanting a key
 * when the script ran out. That is how a screen which asks again can be tested without hanging.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "frontend_test.h"
#include "game/game_state.h"
#include "platform/host.h"
#include "platform/services.h"

using qz::test::rowcells;
using qz::test::row80;
using qz::test::session;
using qz::test::waits;

namespace {
constexpr int BS = 8, CR = 13;
}

// The entry as the speed screen uses it: at (47, 8), at most four digits. A "#" printed after
// it marks where the cursor was left.
TEST(NumberEntry, DigitsBackspaceEnterAndTheRest) {
  struct Case {
    const char* what;
    // Limit on the number of digits, passed to numval; with 2, the keys 1 2 3 give 12.
    qz::Int numb;
    std::vector<int> keys;
    qz::Int value;
    std::string shown;  // from column 47, the "#" included
    bool mark = true;   // print the "#" (which would cover a digit left standing)
  };
  // Digits over the limit are dropped, not queued: after 1 2 3 4 5 the entry holds 1234, so one
  // backspace leaves 123 and a 6 makes 1236.
  const Case cases[] = {
      {"Enter alone gives 0", 4, {CR}, 0, "#"},
      {"two digits", 4, {'4', '2', CR}, 42, "42#"},
      {"leading zero", 4, {'0', '9', '9', '9', CR}, 999, "0999#"},
      {"four nines", 4, {'9', '9', '9', '9', CR}, 9999, "9999#"},
      {"a fifth digit is neither shown nor stored", 4, {'1', '2', '3', '4', '5', CR}, 1234, "1234#"},
      {"backspace after the fifth digit takes the fourth", 4,
       {'1', '2', '3', '4', '5', BS, '6', CR}, 1236, "1236#"},
      {"backspace with no digit does not move", 4, {BS, BS, '7', CR}, 7, "7#"},
      {"backspace past every digit", 4, {'1', '2', BS, BS, BS, '5', CR}, 5, "5# "},
      {"backspace blanks the digit on screen", 4, {'1', '2', BS, CR}, 1, "1# "},
      {"backspace blanks the digit, seen without the mark", 4, {'1', '2', BS, CR}, 1, "1", false},
      {"backspace blanks the last of four", 4, {'1', '2', '3', '4', BS, CR}, 123, "123", false},
      {"letters and other keys ignored", 4, {'a', 'Z', ' ', '3', '/', ':', 27, 'x', CR}, 3, "3#"},
      {"an arrow's two codes ignored", 4, {0, 72, '2', 0, 80, CR}, 2, "2#"},
      {"a shorter limit", 2, {'1', '2', '3', CR}, 12, "12#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session(c.keys);
    // Three distinct values, so that a counter overwritten or swapped by the entry shows up in the
    // checks below.
    qz::d = 11;
    qz::e = 22;
    qz::f = 33;
    qz::gotoxy(47, 8);
    // No case expects -1, so a call that never delivers a result cannot pass by chance.
    qz::Int got = -1;
    EXPECT_FALSE(waits([&] { got = qz::numval(c.numb); }));
    if (c.mark) qz::print("#");
    EXPECT_EQ(got, c.value);
    // Columns 47 to 80 are 34 cells, so stray characters right of the entry fail too.
    EXPECT_EQ(rowcells(8, 47, 34), row80(c.shown).substr(0, 34));
    // Surplus backspaces must not write left of the starting column.
    EXPECT_EQ(rowcells(8, 1, 46), std::string(46, ' '));
    // the shared counters are not the entry's own
    EXPECT_EQ(qz::d, 11);
    EXPECT_EQ(qz::e, 22);
    EXPECT_EQ(qz::f, 33);
  }
}

TEST(SpeedScreen, WordForWordWithTheCurrentSetting) {
  // With no keys the screen stops at its prompt, which leaves the first drawing in place to be
  // read.
  session({});
  qz::speeder = 250;
  EXPECT_TRUE(waits(qz::setspeed));
  const std::vector<std::string> rows = {
      "                              Change Speed",
      "",
      "       For systems that run a bit faster or for those who like a",
      "       slower game, Index a higher number for slower game.",
      "       Suggested 0 on 386 machine, suggested 100-200 on 486!",
      "       The current setting is:  250",
      "",
      "                                Enter Number:",
  };
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(qz::host::consoleline(static_cast<int>(i) + 1), row80(rows[i])) << "row " << i + 1;
  EXPECT_EQ(qz::host::consoleline(9), row80(""));
}

TEST(SpeedScreen, TakesZeroTo999AndAsksAgainAbove) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    // False when the screen is still asking after the last key.
    bool returns;
    qz::Int speeder;
    std::string setting;  // what row 6 shows last
    std::string entry;    // row 8 from column 47 at the end
  };
  // A refused number leaves the setting at 0, not at the old 250: 1000 redraws row 6 with 0 and
  // clears the entry, and a following 75 is then stored while row 6 still shows 0.
  const Case cases[] = {
      {"Enter alone sets 0", {CR}, true, 0, "250", ""},
      {"999 is taken", {'9', '9', '9', CR}, true, 999, "250", "999"},
      {"0999 is 999", {'0', '9', '9', '9', CR}, true, 999, "250", "0999"},
      {"1000 shows the screen again with 0", {'1', '0', '0', '0', CR}, false, 0, "0", ""},
      {"9999 likewise", {'9', '9', '9', '9', CR}, false, 0, "0", ""},
      {"then a good value is taken", {'1', '0', '0', '0', CR, '7', '5', CR}, true, 75, "0", "75"},
      {"asked again as often as needed", {'5', '0', '0', '0', CR, '1', '2', '3', '4', CR, CR},
       true, 0, "0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session(c.keys);
    qz::speeder = 250;
    // Waiting for more keys is the opposite of returning, hence the negation.
    EXPECT_EQ(waits(qz::setspeed), !c.returns);
    EXPECT_EQ(qz::speeder, c.speeder);
    EXPECT_EQ(qz::host::consoleline(6), row80("       The current setting is:  " + c.setting));
    // The prompt's 14 cells, trailing space included, fill columns 33 to 46, so the entry starts
    // at 47.
    EXPECT_EQ(rowcells(8, 33, 14), "Enter Number: ");
    EXPECT_EQ(rowcells(8, 47, 34), row80(c.entry).substr(0, 34));
  }
}
