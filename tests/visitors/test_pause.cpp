// The pause and the helps that the key ending it can call up.
#include <gtest/gtest.h>

#include "frontend/frontend.h"
#include "game/game.h"
#include "game/game_state.h"
#include "platform/host.h"
#include "platform/services.h"
#include "ship/ship.h"
#include "visitors/visit.h"
#include "support/session.h"

using qz::test::pixelsof;
using qz::test::quietfield;

namespace {
struct Snapshot {
  int man, cryisalive, noaliensign, noalienval, shieldon, shields, invis, dietoggle, soundon;
  bool operator==(const Snapshot&) const = default;
};
Snapshot snap() {
  return {qz::man,      qz::cryisalive, qz::noaliensign, qz::noalienval, qz::shieldon,
          qz::shields,  qz::invis,      qz::dietoggle,   qz::soundon};
}
std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
  return os << "man " << s.man << " cry " << s.cryisalive << " sign " << s.noaliensign << "/"
            << s.noalienval << " shield " << s.shieldon << "/" << s.shields << " invis "
            << s.invis << "/" << s.dietoggle << " sound " << s.soundon;
}

// A game in progress: the ship shown at its start, five lives, nothing else going on.
void playing() {
  quietfield();
  qz::man = 5;
  qz::noalienval = -77;
  qz::pos();
  qz::draw();
}
}  // namespace

// Each key as the frame loop hands it over: "p" read in step 13, then the key that ends the
// pause. What it leaves in the state, and in k for the rest of the frame.
TEST(Pause, EachKeyAndItsHelp) {
  struct Case {
    int key;
    Snapshot after;  // from man 5, no sign (count at -77), no shield, no phasing, sound on
  };
  const Snapshot idle{5, 0, 0, -77, 0, 0, 0, 0, 1};
  auto with = [&](auto change) {
    Snapshot s = idle;
    change(s);
    return s;
  };
  const Case cases[] = {
      {'m', with([](Snapshot& s) { s.man = 6; })},
      {27, with([](Snapshot& s) { s.man = 0; })},
      {'o', with([](Snapshot& s) { s.cryisalive = 1; })},
      {'u', with([](Snapshot& s) { s.noaliensign = 1, s.noalienval = 2000; })},
      {'i', with([](Snapshot& s) { s.shieldon = 1, s.shields = 1000; })},
      {'t', with([](Snapshot& s) { s.invis = 1000, s.dietoggle = 1; })},
      {'s', with([](Snapshot& s) { s.soundon = 0; })},  // by the frame loop's own test
      {'p', idle},
      {'M', idle}, {'O', idle}, {'U', idle}, {'I', idle}, {'T', idle}, {'S', idle},
      {'x', idle},  // the hyperspace key, but the frame loop has tested it already
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key);
    playing();
    qz::host::typekeys({'p', c.key});
    qz::keyactions();
    EXPECT_EQ(snap(), c.after);
    EXPECT_EQ(qz::k, c.key);
    EXPECT_EQ(qz::x, 275) << "no manoeuvre";
    EXPECT_EQ(qz::fircount, 0);
    EXPECT_FALSE(qz::kbhit()) << "exactly one key is taken";
  }
}

// "t" while phasing already: the Phasic Shift again, its ring and its fall, and its 1000 frames
// from the start.
TEST(Pause, PhasicShiftWhilePhasing) {
  playing();
  qz::invis = 300;
  qz::dietoggle = 1;
  qz::host::typekeys({'p', 't'});
  qz::keyactions();
  EXPECT_EQ(qz::invis, 1000);
  EXPECT_EQ(qz::dietoggle, 1);
  const auto hz = qz::test::pitches();
  ASSERT_EQ(hz.size(), 191u);  // 400 down to 20; below 19 Hz the speaker does not change
  EXPECT_EQ(hz.front(), 400);
  EXPECT_EQ(hz.back(), 20);
  EXPECT_EQ(pixelsof(1), 0) << "the ring is gone";
}

// The pause itself draws nothing and waits for nothing but its key.
TEST(Pause, LeavesTheFieldAsItWas) {
  playing();
  const int before = pixelsof(-1);
  qz::host::typekeys({'q'});
  qz::pause();
  EXPECT_EQ(pixelsof(-1), before);
  EXPECT_DOUBLE_EQ(qz::host::clockms(), 0.0);
  EXPECT_TRUE(qz::host::tones().empty());
}

// "u" twice puts the sign up and takes it down again, drawn and erased.
TEST(Pause, SignKeySwitchesTheSign) {
  playing();
  const int before = pixelsof(-1);
  qz::host::typekeys({'u'});
  qz::pause();
  EXPECT_EQ(qz::host::pixel(615, 405), 12);
  qz::host::typekeys({'u'});
  qz::pause();
  EXPECT_EQ(qz::noaliensign, 0);
  EXPECT_EQ(qz::noalienval, 0);
  EXPECT_EQ(pixelsof(-1), before);
}

// "i" with the shield up drops it at once, ring and ship erased, but its timer runs on to the
// frame loop's warning beeps.
TEST(Pause, ShieldKeyDropsAShieldThatIsUp) {
  playing();
  qz::shieldon = 1;
  qz::shields = 3;
  qz::draw();
  qz::host::typekeys({'i'});
  qz::pause();
  EXPECT_EQ(qz::shieldon, 0);
  EXPECT_EQ(qz::shields, 3);
  EXPECT_EQ(pixelsof(-1), 0);
  qz::timers();
  qz::timers();
  EXPECT_EQ(qz::shields, 1);
  EXPECT_EQ(qz::test::count(qz::test::pitches(), 400), 5);
}

// "o" with a magic bubble already about changes nothing of it.
TEST(Pause, MagicKeyWithOneAboutChangesNothing) {
  playing();
  qz::cryisalive = 1;
  qz::cryfirst = 1;
  qz::crylast = 37;
  qz::cra = 123;
  qz::host::typekeys({'o'});
  qz::pause();
  EXPECT_EQ(qz::cryisalive, 1);
  EXPECT_EQ(qz::cryfirst, 1);
  EXPECT_EQ(qz::crylast, 37);
  EXPECT_EQ(qz::cra, 123);
}

// An action key redefined as a help letter acts as the help when it ends a pause.
TEST(Pause, RedefinedActionKeyActsAsTheHelp) {
  playing();
  qz::keyfire = 'm';
  qz::host::typekeys({'p', 'm'});
  qz::keyactions();
  EXPECT_EQ(qz::man, 6);
  EXPECT_EQ(qz::fircount, 0);
}

TEST(Pause, WaitsForItsKey) {
  playing();
  EXPECT_THROW(qz::pause(), qz::test::OutOfKeys);
}
