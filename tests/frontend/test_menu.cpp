/*
 * Checks the menu mostly from outside: playkeys() or playscript() runs the whole program on a key
 * script, and the console and trace left behind show what each key did. A script that gives out
 * while a screen waits still ends with status 0, and the console then holds that screen. Tests
 * that need pixels, or a state such as soundon = 2 that the toggles do not produce, set up the
 * shared qz globals and the screen themselves and call the qz functions directly, with waits()
 * catching the point where the menu runs out of keys.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "frontend_test.h"
#include "game/game_state.h"
#include "platform/host.h"
#include "platform/services.h"
#include "support/session.h"

using qz::test::Played;
using qz::test::playkeys;
using qz::test::playscript;
using qz::test::row80;

namespace {

// The first string starts at column 30 and the others at column 29; expectbox() pads for the
// difference. The cells of the two states are blank here and are filled in there.
const char* const kBox[] = {
    " ____________________",  // from column 30: the top rule spans columns 31..50
    "|      QUAZZLES      |",
    "|                    |",
    "|  (I)nstructions    |",
    "|  (P)lay game       |",
    "|  (D)efine keys     |",
    "|  (S)ound           |",
    "|  (M)otion Dampen:  |",
    "|  (C)hange Speed    |",
    "|  (Q)uit            |",
    "|                    |",
    "|                    |",
    "|   By Jorn Vekser   |",
    "|____________________|",
};

// Rows 2..15 hold the box with the sound state in columns 40..42 of row 8 and the dampening
// state in column 49 of row 9; rows 1 and 16 stay blank.
void expectbox(const Played& r, const std::string& sound, char damp) {
  // ASSERT returns only from this helper, and the calling test goes on. It must come first because
  // row() uses at(), which throws when the console is too short.
  ASSERT_EQ(r.console.size(), 30u);
  for (int i = 0; i < 14; ++i) {
    std::string want = row80(std::string(i == 0 ? 29 : 28, ' ') + kBox[i]);
    // Columns count from 1 and string positions from 0, so column 40 is index 39 and column 49 is
    // index 48. Row 8 is kBox[6], the (S)ound line, and row 9 is kBox[7].
    if (i + 2 == 8) want.replace(39, 3, sound);
    if (i + 2 == 9) want[48] = damp;
    EXPECT_EQ(r.row(i + 2), want) << "row " << i + 2;
  }
  EXPECT_EQ(r.row(1), row80(""));
  EXPECT_EQ(r.row(16), row80(""));
}

}  // namespace

TEST(Menu, ShowsTheBoxAndTheStatesAtTheirCells) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    const char* sound;
    char damp;
  };
  // Keys that should do nothing are followed by "s" in one case, so OFF proves that the menu still
  // reads keys after them. The last case gives each screen just the keys it takes, two for i,
  // Enter for c and six for d; a key too few would leave another screen on the console.
  const Case cases[] = {
      {"first showing", {}, "ON ", 'N'},
      {"s switches the sound off", {"s"}, "OFF", 'N'},
      {"s twice comes back", {"s", "s"}, "ON ", 'N'},
      {"m switches dampening on", {"m"}, "ON ", 'Y'},
      {"m twice comes back", {"m", "m"}, "ON ", 'N'},
      {"both", {"s", "m"}, "OFF", 'Y'},
      {"capitals only redraw", {"S", "M", "P", "Q", "I", "D", "C"}, "ON ", 'N'},
      {"escape, Enter, an arrow and others only redraw", {"esc", "enter", "up", "x", "hash", "s"},
       "OFF", 'N'},
      {"back from the other screens", {"i", "x", "x", "c", "enter", "d", "1", "2", "3", "4", "5", "6"},
       "ON ", 'N'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Played r = playkeys(c.keys);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.trace.empty()) << "no game was played";
    expectbox(r, c.sound, c.damp);
  }
}

TEST(Menu, OpensItsScreens) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    int row;
    std::string text;
  };
  // Each script stops while the opened screen waits for a key, so that screen is what the console
  // keeps. The last case leaves the speed screen with 42 set and enters it again to see the value
  // shown.
  const Case cases[] = {
      {"i: first instruction page", {"i"}, 1, "                        Quazzles Instructions"},
      {"i then a key: second page", {"i", "x"}, 10, "                         Have fun!"},
      {"d: key definition", {"d"}, 2, "                               Define Keys"},
      {"c: speed screen", {"c"}, 1, "                              Change Speed"},
      {"c shows the speed set before", {"c", "4", "2", "enter", "c"}, 6,
       "       The current setting is:  42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Played r = playkeys(c.keys);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.console.size(), 30u);
    EXPECT_EQ(r.row(c.row), row80(c.text));
  }
}

TEST(Menu, OnlyLowerCaseQQuitsAndOnlyLowerCasePPlays) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    size_t frames;  // frame-loop passes run before the end (at most one is asked for)
  };
  // The trace has one entry a frame, so its length tells whether a game began. The closing "p"
  // after "Q" and "esc" would play nothing if either of them had quit.
  const Case cases[] = {
      {"q quits before p is read", {"q", "p"}, 0},
      {"p plays", {"p"}, 1},
      {"Q and Escape do not quit", {"Q", "esc", "p"}, 1},
      {"P does not play", {"P"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Played r = playkeys(c.keys, {"--frames", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.trace.size(), c.frames);
  }
  // the toggles are seen by the game from its first frame, and the game runs
  Played r = playkeys({"s", "m", "p"}, {"--frames", "1"});
  ASSERT_EQ(r.trace.size(), 1u);
  EXPECT_EQ(r.trace[0]["soundon"], 0);
  EXPECT_EQ(r.trace[0]["dragon"], 1);
  EXPECT_EQ(r.trace[0]["endofgame"], 0);
  EXPECT_EQ(r.trace[0]["totalend"], 0);
}

TEST(Menu, QuitSetsTotalendAndEndsWithStatusZero) {
  Played r = playkeys({"q"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The run leaves its globals behind in this process, so the flag can be read directly after it.
  EXPECT_EQ(qz::totalend, 1);
}

TEST(Menu, ThrowsAwayKeysTypedDuringTheGame) {
  // Escape ends the first frame's game; the s and m typed with it are still waiting when
  // the menu comes back, and must select nothing.
  Played r = playscript({"1 p", "1 esc", "1 s", "1 m"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.trace.size(), 1u);
  EXPECT_EQ(r.trace[0]["k"], 27);
  // Had the waiting s and m been read by the menu, the box would show OFF and Y.
  expectbox(r, "ON ", 'N');
}

TEST(Menu, PaintsTheWholeScreenBlack) {
  qz::test::session({});
  // Colour 10 is neither the black nor the 7 that the scan below accepts, so one leftover pixel of
  // these lines fails the test.
  qz::setcolor(10);
  qz::line(0, 470, 639, 470);      // below the box's rows
  qz::line(639, 0, 639, 479);      // the right-hand edge
  qz::line(300, 100, 340, 100);    // under the box itself
  EXPECT_TRUE(qz::test::waits(qz::menu));
  for (int y = 0; y < qz::host::screenheight; ++y)
    for (int x = 0; x < qz::host::screenwidth; ++x) {
      const int c = qz::host::pixel(x, y);
      ASSERT_TRUE(c == 0 || c == 7) << "colour " << c << " at " << x << "," << y;
    }
  // The scan would also accept 7 here; these two points, one on the bottom line and one on the
  // right-hand line, must be black.
  EXPECT_EQ(qz::host::pixel(0, 470), 0);
  EXPECT_EQ(qz::host::pixel(639, 10), 0);
}

TEST(Menu, TogglesGiveOneFromAnyValueButOne) {
  struct Case {
    qz::Int before, after;
  };
  // Any value but 1 counts as off, so 2 and -1 turn to 1 just as 0 does.
  const Case cases[] = {{1, 0}, {0, 1}, {2, 1}, {-1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    qz::test::starttest();
    qz::soundon = c.before;
    qz::dragon = c.before;
    qz::soundtog();
    EXPECT_EQ(qz::soundon, c.after);
    // Both flags start equal, so checking the other one after each call shows that a toggle
    // changes its own flag alone.
    EXPECT_EQ(qz::dragon, c.before);
    qz::motiontog();
    EXPECT_EQ(qz::dragon, c.after);
    EXPECT_EQ(qz::soundon, c.after);
  }
}

TEST(Menu, OnlyOneReadsAsOnInTheBox) {
  struct Case {
    qz::Int value;
    const char* sound;
    const char* damp;
  };
  // 2 must show as OFF and N, which agrees with the toggles, where 2 also counts as off and
  // switches to 1.
  const Case cases[] = {{1, "ON ", "Y"}, {0, "OFF", "N"}, {2, "OFF", "N"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    qz::test::session({});
    qz::soundon = c.value;
    qz::dragon = c.value;
    EXPECT_TRUE(qz::test::waits(qz::menu));
    EXPECT_EQ(qz::test::rowcells(8, 40, 3), c.sound);
    EXPECT_EQ(qz::test::rowcells(9, 49, 1), c.damp);
  }
}
