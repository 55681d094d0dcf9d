/*
 * Checks the instruction pages and the key definition screen by calling qz::instruct and
 * qz::define directly on a session with typed keys. waits() tells the two outcomes apart: true
 * means the screen still wanted a key, so its text can be read from the console, and false means
 * it returned. Keys the screen did not take stay queued, and the tests read them with kbhit() and
 * getch() to show how many were used.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "frontend_test.h"
#include "game/game_state.h"
#include "platform/host.h"
#include "platform/services.h"

using qz::test::row80;
using qz::test::session;
using qz::test::waits;

namespace {

// Rows after the listed ones must be blank down to row 30, so stray text fails too, and an empty
// list demands an empty console.
void expectrows(const std::vector<std::string>& rows) {
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(qz::host::consoleline(static_cast<int>(i) + 1), row80(rows[i])) << "row " << i + 1;
  for (int r = static_cast<int>(rows.size()) + 1; r <= 30; ++r)
    EXPECT_EQ(qz::host::consoleline(r), row80("")) << "row " << r;
}

}  // namespace

TEST(Instructions, FirstPageWordForWord) {
  session({});
  qz::keyleft = 'j';  // a redefined key does not change the page
  qz::keyfire = 'f';
  // With no key typed, instruct() stops at its first page and leaves it on the console.
  EXPECT_TRUE(waits(qz::instruct));
  expectrows({
      "                        Quazzles Instructions",
      "",
      "    Default Keys:",
      "    Left, Right, Thrust, Reverse,   Fire,    Warp  Pause",
      "     <     >       a       z     (spacebar)   x      p",
      "           <<<  Please keep the Caps Lock key off >>>",
      "",
      "     It's simple, just shoot the bubbles!  Don't be afraid",
      "     to use Warp, it's a lifesaver.  There are some hidden",
      "     secrets in the game, see if you can find them.",
      "",
      "     Watch out for the alien, he tries to ram you.  Try to",
      "     touch the magic bubble, it gives you special help.",
      "     For detailed instructions, see my document included",
      "     with the game.",
      "",
      "                       GOOD LUCK!",
  });
}

TEST(Instructions, SecondPageWordForWord) {
  // The one key turns the first page, and the second is left waiting.
  session({'x'});
  EXPECT_TRUE(waits(qz::instruct));
  expectrows({
      "     Here are some keys to help you in your endeavors!",
      "     Use the P key to pause game, then hit key you want...",
      "",
      "     I  - Sheilds off/on",
      "     T  - Phasic Shift",
      "     M  - Extra life!",
      "     O  - Call magic bubble.",
      "     U  - No alien sign",
      "",
      "                         Have fun!",
  });
}

TEST(Instructions, EachPageTakesExactlyOneKeyAndNothingElse) {
  // "s" and "p" turn the pages and do nothing more; the third key stays waiting.
  session({'s', 'p', 'm'});
  // False means that two keys were enough to return. In the menu "s" would have switched soundon
  // to 0, so the 1 below shows that the page only swallowed it. The console must also be blank
  // again on return.
  EXPECT_FALSE(waits(qz::instruct));
  EXPECT_EQ(qz::soundon, 1);
  EXPECT_EQ(qz::dragon, 0);
  expectrows({});
  ASSERT_TRUE(qz::kbhit());
  EXPECT_EQ(qz::getch(), 'm');
}

TEST(DefineKeys, PromptsAndTitleAtTheirCells) {
  // each prompt stands on the screen while its key is awaited, and the next one not yet
  const char* prompts[] = {"Left", "Right", "Thrust", "Reverse", "Hyper Space", "Fire"};
  // With typed keys given, define() waits at prompt number typed, counted from 0, on row 4 +
  // typed. For typed = 2 that is "Thrust" on row 6, with row 7 still blank. After the last prompt
  // the blank row 10 shows that no seventh one follows.
  for (int typed = 0; typed < 6; typed++) {
    SCOPED_TRACE(typed);
    session(std::vector<int>(static_cast<size_t>(typed), 'k'));
    EXPECT_TRUE(waits(qz::define));
    EXPECT_EQ(qz::host::consoleline(2), row80("                               Define Keys"));
    EXPECT_EQ(qz::host::consoleline(3), row80(""));
    EXPECT_EQ(qz::host::consoleline(4 + typed),
              row80(std::string(30, ' ') + prompts[typed]));
    EXPECT_EQ(qz::host::consoleline(5 + typed), row80(""));
  }

  session({'a', 'b', 'c', 'd', 'e', 'f'});
  // The sixth key makes define() return, and unlike instruct() it leaves its screen standing.
  EXPECT_FALSE(waits(qz::define));
  expectrows({
      "",
      "                               Define Keys",
      "",
      "                              Left",
      "                              Right",
      "                              Thrust",
      "                              Reverse",
      "                              Hyper Space",
      "                              Fire",
  });
}

TEST(DefineKeys, StoresEachCodeAsTheKeyboardGivesIt) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    qz::Char left, right, thrust, reverse, hyper, fire;
    int waiting;  // the key left for the menu, -1 for none
  };
  // An arrow arrives as two codes, 0 and then a scan code, and each fills a prompt of its own.
  // Left arrow at the first prompt therefore gives keyleft 0 and keyright 75, and only four more
  // keys are needed. At the last prompt keyfire takes the 0 and 72 stays queued. Code 27, Escape,
  // is stored like any other key and cancels nothing.
  const Case cases[] = {
      {"plain keys", {'j', 'l', 'k', 'm', 'h', 'g'}, 'j', 'l', 'k', 'm', 'h', 'g', -1},
      {"capitals, fixed keys and repeats are taken",
       {'A', 'p', 's', 27, 'A', ' '}, 'A', 'p', 's', 27, 'A', ' ', -1},
      {"an arrow fills two prompts", {0, 75, 'b', 'c', 'd', 'e'}, 0, 75, 'b', 'c', 'd', 'e', -1},
      {"an arrow at the last prompt leaves its scan code waiting",
       {'1', '2', '3', '4', '5', 0, 72}, '1', '2', '3', '4', '5', 0, 72},
      {"a seventh key is left for the menu", {'1', '2', '3', '4', '5', '6', 'q'},
       '1', '2', '3', '4', '5', '6', 'q'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session(c.keys);
    EXPECT_FALSE(waits(qz::define));
    EXPECT_EQ(qz::keyleft, c.left);
    EXPECT_EQ(qz::keyright, c.right);
    EXPECT_EQ(qz::keythrust, c.thrust);
    EXPECT_EQ(qz::keyreverse, c.reverse);
    EXPECT_EQ(qz::keyhyper, c.hyper);
    EXPECT_EQ(qz::keyfire, c.fire);
    if (c.waiting < 0) {
      EXPECT_FALSE(qz::kbhit());
    } else {
      // kbhit() is asserted first so that getch() is called only when a key is there to read.
      ASSERT_TRUE(qz::kbhit());
      EXPECT_EQ(qz::getch(), c.waiting);
    }
  }
}
