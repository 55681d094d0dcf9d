/*
 * Calls qz::gameover() on a prepared last frame and checks the state it leaves, the sounds and
 * clock time it spends, and the message it draws. The order matters: session() first, then
 * lastframe() to fill the shared qz globals, then soundon by hand, because lastframe() leaves it
 * alone, and only then gameover(). Results are read back from those globals and from the tones,
 * texts and pixels the host recorded. Expected random picks are worked out beforehand with draws()
 * and scaled().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "frontend_test.h"
#include "game/game_state.h"
#include "platform/host.h"
#include "platform/services.h"

using qz::test::session;

namespace {

// The double blanks and the leading blank of " R. I. P." belong to the texts, since the tests look
// them up by exact match.
const std::set<std::string> kMessages = {"GAME OVER", "YOU  SUCK", "BAD LIFE?",   "YOU DIED!",
                                         "HA HA HA!", "GET  LOST", "DEAD AGAIN?", "D E A T H !",
                                         " R. I. P."};

// A game in its last frame: shots in flight, protections up, a high level and score.
void lastframe() {
  // The single fields that gameover() must reset start from other values, so a skipped reset shows
  // up: level 7 has to become 1 and rockunt 3 has to become 5. noalienval, speeder and keyfire get
  // values that must survive instead.
  qz::man = 0;
  qz::score = 123450;
  qz::level = 7;
  qz::rockunt = 3;
  qz::alienstep = 11;
  qz::fircount = 4;
  const qz::Int lives[5] = {5, 0, 2, 9, 1};
  std::copy(lives, lives + 5, qz::fc);
  qz::dietoggle = 1;
  qz::invis = 30;
  qz::noaliensign = 1;
  qz::noalienval = 700;
  qz::shields = 99;
  qz::shieldon = 1;
  qz::endofgame = 0;
  qz::speeder = 40;
  qz::keyfire = 'f';
}

}  // namespace

TEST(GameOver, ResetsForTheNextGame) {
  for (qz::Int sound : {1, 0}) {
    SCOPED_TRACE(sound ? "sound on" : "sound off");
    session({});
    lastframe();
    qz::soundon = sound;
    qz::gameover();
    EXPECT_EQ(qz::man, 10);
    EXPECT_EQ(qz::score, 0);
    EXPECT_EQ(qz::level, 1);
    EXPECT_EQ(qz::rockunt, 5);
    EXPECT_EQ(qz::alienstep, 5);
    EXPECT_EQ(qz::fircount, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(qz::fc[i], 0) << "slot " << i;
    EXPECT_EQ(qz::d, 5);
    EXPECT_EQ(qz::endofgame, 1);
    EXPECT_EQ(qz::dietoggle, 0);
    EXPECT_EQ(qz::invis, 0);
    EXPECT_EQ(qz::noaliensign, 0);
    EXPECT_EQ(qz::shields, 0);
    EXPECT_EQ(qz::shieldon, 0);
    // what the next game keeps
    EXPECT_EQ(qz::noalienval, 700);
    EXPECT_EQ(qz::soundon, sound);
    EXPECT_EQ(qz::speeder, 40);
    EXPECT_EQ(qz::keyfire, 'f');
  }
}

TEST(GameOver, WhistleRumbleAndTheWait) {
  struct Case {
    qz::Int soundon;
    size_t whistle, rumble;
    double ms;
  };
  // With sound on the clock must reach 1695 + 1750 + 500 = 3945 ms. With sound off both sound
  // parts take no time and only the 500 ms wait is left.
  const Case cases[] = {
      {1, 565, 350, 565 * 3 + 350 * 5 + 500},
      {0, 0, 0, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.soundon ? "sound on" : "sound off");
    session({});
    lastframe();
    qz::soundon = c.soundon;
    const std::vector<int> r = qz::test::draws(1, 351);  // the message's draw, then the rumble's
    qz::gameover();
    EXPECT_DOUBLE_EQ(qz::host::clockms(), c.ms);
    const auto tones = qz::host::tones();
    // Each pitch leaves two records, the tone and then an off with hz 0, so sound on gives 2 *
    // (565 + 350) = 1830. Asserting the count first keeps the indexing below in range.
    ASSERT_EQ(tones.size(), 2 * (c.whistle + c.rumble));
    // Tone i starts at 3 * i ms, and its off falls at the moment the next tone starts. ASSERT ends
    // the test at the first wrong tone instead of reporting hundreds.
    for (size_t i = 0; i < c.whistle; ++i) {
      ASSERT_EQ(tones[2 * i].hz, 4000 - 7 * static_cast<int>(i)) << "whistle " << i;
      ASSERT_DOUBLE_EQ(tones[2 * i].t, 3.0 * i);
      ASSERT_EQ(tones[2 * i + 1].hz, 0);
      ASSERT_DOUBLE_EQ(tones[2 * i + 1].t, 3.0 * (i + 1));
    }
    // The last step, i = 564, gives 4000 - 3948 = 52. Without the guard, whistle - 1 would wrap
    // around for the unsigned 0 of the silent case.
    if (c.whistle) {
      EXPECT_EQ(tones[2 * (c.whistle - 1)].hz, 52);
    }
    std::set<int> pitches;
    for (size_t i = 0; i < c.rumble; ++i) {
      // The rumble's records follow the whistle's 1130, and its first tone starts at 1695 ms with
      // no gap. r[0] went to the message, so tone i uses r[1 + i], up to r[350].
      const auto& on = tones[2 * (c.whistle + i)];
      const auto& off = tones[2 * (c.whistle + i) + 1];
      ASSERT_EQ(on.hz, qz::test::scaled(r[1 + i], 190) + 40) << "rumble " << i;
      ASSERT_DOUBLE_EQ(on.t, 3.0 * c.whistle + 5.0 * i);
      ASSERT_EQ(off.hz, 0);
      pitches.insert(on.hz);
    }
    if (c.rumble) {
      EXPECT_GT(pitches.size(), 100u) << "the rumble's pitches are drawn at random";
    }
  }
}

TEST(GameOver, OneOfTheTenMessagesOverTheField) {
  session({});
  qz::setcolor(2);
  qz::line(100, 300, 500, 300);  // something of the field
  lastframe();
  qz::soundon = 0;
  qz::gameover();
  const auto texts = qz::host::texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(kMessages.count(texts[0])) << texts[0];
  // x = 100 lies left of the message's start at 175, so the letters cannot cover this point of the
  // line.
  EXPECT_EQ(qz::host::pixel(100, 300), 2) << "the field is not cleared";
  // large white letters from (175, 150) rightwards and downwards: with seed 1 "DEAD AGAIN?",
  // whose D starts three pixels in from the position
  int white = 0, left = 640, top = 480;
  for (int y = 0; y < qz::host::screenheight; ++y)
    for (int x = 0; x < qz::host::screenwidth; ++x)
      if (qz::host::pixel(x, y) == 15) {
        ++white;
        left = std::min(left, x);
        top = std::min(top, y);
      }
  EXPECT_GT(white, 200);
  EXPECT_EQ(texts[0], "DEAD AGAIN?");
  EXPECT_EQ(left, 178);
  EXPECT_EQ(top, 150);
}

// The draw random(10) + 1 picks exactly one message, each number its own.
TEST(GameOver, EachNumberShowsItsOwnMessageAlone) {
  const std::vector<std::string> bynumber = {"GAME OVER", "YOU  SUCK",   "BAD LIFE?",
                                             "YOU DIED!", "HA HA HA!",   "GAME OVER",
                                             "GET  LOST", "DEAD AGAIN?", "D E A T H !",
                                             " R. I. P."};
  std::set<int> met;
  // Tries seeds until all ten numbers have come up, skipping a seed whose number was already met.
  // draws() predicts the number and must also leave the generator ready to repeat that draw, since
  // gameover() is expected to make the same pick. Number 8, for example, must show bynumber[7],
  // "DEAD AGAIN?".
  for (std::uint32_t seed = 1; seed < 300 && met.size() < 10; ++seed) {
    session({});
    const int number = qz::test::scaled(qz::test::draws(seed, 1)[0], 10) + 1;
    if (met.count(number)) continue;
    met.insert(number);
    lastframe();
    qz::soundon = 0;
    qz::gameover();
    // Comparing with a list of one also rules out a second message, which works because each pass
    // starts its own session.
    EXPECT_EQ(qz::host::texts(), (std::vector<std::string>{bynumber[number - 1]})) << number;
  }
  EXPECT_EQ(met.size(), 10u);
}

TEST(GameOver, MessagesComeAtTheirOdds) {
  // "GAME OVER" holds two of the ten numbers, every other message one.
  session({});
  // All games share one session, so the texts pile up and the random sequence runs on from game to
  // game. About 800 "GAME OVER" and 400 of each other message are expected; the tolerance of 0.03
  // allows 120 either way.
  std::map<std::string, int> seen;
  const int games = 4000;
  for (int i = 0; i < games; ++i) {
    lastframe();
    qz::soundon = 0;
    qz::gameover();
  }
  for (const auto& t : qz::host::texts()) seen[t] += 1;
  // A message that never came has no entry in the map, so the loop below could not notice it; the
  // size check does.
  ASSERT_EQ(seen.size(), kMessages.size());
  for (const auto& [text, count] : seen) {
    ASSERT_TRUE(kMessages.count(text)) << text;
    const double share = static_cast<double>(count) / games;
    EXPECT_NEAR(share, text == "GAME OVER" ? 0.2 : 0.1, 0.03) << text;
  }
}
