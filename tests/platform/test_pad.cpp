// Game controllers as keyboards: each button types its action's key as the game defines it at
// the press, the stick turns past its dead zone with hysteresis, held buttons repeat at the
// PC's pace, and pads come and go.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "platform/core/keyboard.h"
#include "platform/core/pad.h"
#include "platform/core/typematic.h"

namespace {

using qz::platform::KeyTarget;
using qz::platform::Keyboard;
using qz::platform::Micros;
using qz::platform::PadButton;
using qz::platform::Pads;
using qz::platform::PadState;
using qz::platform::Typematic;

std::string drain(Keyboard& kb) {
  std::string out;
  while (kb.waiting()) {
    const int c = kb.get();
    out += c == 0 ? "<0>" : c == 27 ? "<esc>" : std::string(1, static_cast<char>(c));
  }
  return out;
}

// A fresh keyboard and typematic, the game's keys as they are at start-up.
class PadTest : public testing::Test {
 protected:
  PadTest() { defaults(); }
  ~PadTest() override { defaults(); }
  static void defaults() {
    qz::keyleft = ',';
    qz::keyright = '.';
    qz::keythrust = 'a';
    qz::keyreverse = 'z';
    qz::keyhyper = 'x';
    qz::keyfire = ' ';
  }
  KeyTarget to(bool typing = true) { return {kb, tm, typing}; }
  void press(int pad, PadButton b, Micros t) { pads.button(pad, b, true, t, to()); }
  void release(int pad, PadButton b, Micros t) { pads.button(pad, b, false, t, to()); }
  std::string typed(Micros t) {
    tm.repeat(t, kb);
    return drain(kb);
  }
  Keyboard kb;
  Typematic tm;
  Pads pads;
};

struct Layout {
  const char* what;
  qz::Char left, right, thrust, reverse, hyper, fire;
  // What south, east, west, north, d-pad left, right, shoulders left, right, start, back type.
  std::string typed;
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.what; }

class ButtonKeys : public PadTest, public testing::WithParamInterface<Layout> {};

TEST_P(ButtonKeys, TypeTheKeyDefinedForTheirActionAtThePress) {
  const Layout& l = GetParam();
  qz::keyleft = l.left;
  qz::keyright = l.right;
  qz::keythrust = l.thrust;
  qz::keyreverse = l.reverse;
  qz::keyhyper = l.hyper;
  qz::keyfire = l.fire;
  for (auto b : {PadButton::south, PadButton::east, PadButton::west, PadButton::north,
                 PadButton::left, PadButton::right, PadButton::leftshoulder,
                 PadButton::rightshoulder, PadButton::start, PadButton::back}) {
    press(1, b, 0);
    release(1, b, 0);
  }
  EXPECT_EQ(drain(kb), l.typed);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ButtonKeys,
    testing::Values(Layout{"defaults", ',', '.', 'a', 'z', 'x', ' ', " azx,.,.p<esc>"},
                    Layout{"redefined", 'j', 'l', 'i', 'k', 'h', 'f', "fikhjljlp<esc>"},
                    // Left defined with an arrow: 0 for left, its scan code 75 for right.
                    Layout{"extended", 0, 75, 'a', 'z', 'x', ' ',
                           " azx<0>K<0>Kp<esc>"}),
    [](const auto& info) { return std::string(info.param.what); });

// A key redefined while a button is held: the held button goes on typing what it typed; the
// next press types the new key.
TEST_F(PadTest, AHeldButtonKeepsItsKeyTheNextPressTakesTheNewOne) {
  press(1, PadButton::south, 0);
  qz::keyfire = 'f';
  EXPECT_EQ(typed(550'000), "  ");
  release(1, PadButton::south, 550'000);
  press(1, PadButton::south, 700'000);
  EXPECT_EQ(typed(700'000), "f");
}

struct StickMove {
  Micros t;
  double x;
  std::string typed;  // at this move
};

struct StickCase {
  const char* what;
  std::vector<StickMove> moves;
  bool holding;  // a turn still repeats after the last move
};

void PrintTo(const StickCase& c, std::ostream* os) { *os << c.what; }

class Stick : public PadTest, public testing::WithParamInterface<StickCase> {};

// The moves come within the first 500 ms of any press, so nothing repeats between them.
TEST_P(Stick, TurnsPastTheDeadZoneAndLetsGoInsideItsInnerEdge) {
  const StickCase& c = GetParam();
  for (const auto& m : c.moves) {
    pads.stick(1, m.x, m.t, to());
    EXPECT_EQ(typed(m.t), m.typed) << "at x " << m.x;
  }
  EXPECT_EQ(tm.next().has_value(), c.holding);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, Stick,
    testing::Values(
        StickCase{"restingnearthedeadzone",
                  {{0, 0.39, ""}, {10, -0.39, ""}, {20, 0.3, ""}, {30, 0.399, ""}},
                  false},
        StickCase{"pastitturns", {{0, 0.40, "."}}, true},
        StickCase{"leftturnsleft", {{0, -0.7, ","}, {10, -1.0, ""}}, true},
        // Back between the edges it still holds: jitter there types nothing more.
        StickCase{"hysteresis",
                  {{0, 0.45, "."}, {10, 0.30, ""}, {20, 0.42, ""}, {30, 0.26, ""}, {40, 0.5, ""}},
                  true},
        StickCase{"letgoandpushedagain",
                  {{0, 0.45, "."}, {10, 0.24, ""}, {20, 0.38, ""}, {30, 0.41, "."}},
                  true},
        StickCase{"letgo", {{0, -0.45, ","}, {10, -0.2, ""}}, false},
        StickCase{"flickedacross", {{0, -1.0, ","}, {10, 1.0, "."}, {20, -1.0, ","}}, true}),
    [](const auto& info) { return std::string(info.param.what); });

// A held turn: once at the press, again 500 ms later, then 10.9 a second, as a held key.
TEST_F(PadTest, AHeldTurnRepeatsAtThePCsPace) {
  const Micros e = Typematic::repeatevery;
  for (bool stick : {false, true}) {
    if (stick) pads.stick(2, -1.0, 0, to());
    else press(1, PadButton::left, 0);
    const std::pair<Micros, std::string> moments[] = {
        {0, ","}, {499'999, ""}, {500'000, ","}, {500'000 + e - 1, ""}, {500'000 + 10 * e, ",,,,,,,,,,"}};
    for (const auto& [t, want] : moments) EXPECT_EQ(typed(t), want) << "at " << t;
    if (stick) pads.stick(2, 0, 1'500'000, to());
    else release(1, PadButton::left, 1'500'000);
    EXPECT_FALSE(tm.next());
    EXPECT_EQ(typed(5'000'000), "");
  }
}

// A pad that goes lets go of what it held; another pad's held button is not its own.
TEST_F(PadTest, ADetachedPadLetsGoOfWhatItHeld) {
  press(1, PadButton::left, 0);
  pads.remove(1, tm);
  EXPECT_EQ(typed(2'000'000), ",");
  EXPECT_FALSE(tm.next());
  EXPECT_EQ(pads.count(), 0u);

  press(1, PadButton::right, 3'000'000);
  press(2, PadButton::left, 3'000'000);  // the last pressed repeats
  pads.remove(1, tm);
  EXPECT_EQ(typed(3'550'000), ".,,");
  // Pad 3 takes the place pad 1 left: pad 2 letting go of its turn does not stop pad 3's fire.
  press(3, PadButton::south, 3'700'000);
  release(2, PadButton::left, 3'700'000);
  EXPECT_EQ(typed(4'250'000), "  ");
  pads.remove(3, tm);
  EXPECT_EQ(typed(9'000'000), "");
}

// Two pads, the same button held on both: each is a key of its own, and one letting go does
// not stop the other. A press on either takes the repeat, as the last key pressed.
TEST_F(PadTest, TwoPadsAtOnceBothAct) {
  press(1, PadButton::east, 0);
  press(2, PadButton::east, 100'000);
  EXPECT_EQ(typed(100'000), "aa");
  release(1, PadButton::east, 200'000);
  EXPECT_EQ(typed(600'000), "a");  // pad 2's, 500 ms after its press
  press(1, PadButton::north, 700'000);
  EXPECT_EQ(typed(1'250'000), "xx");
  release(2, PadButton::east, 1'250'000);  // not the one repeating
  EXPECT_EQ(typed(1'250'000 + Typematic::repeatevery), "x");
  EXPECT_EQ(pads.count(), 2u);
}

// While a key script plays, the pads' buttons type nothing, and let go of cleanly.
TEST_F(PadTest, WhileAScriptPlaysThePadsTypeNothing) {
  pads.button(1, PadButton::south, true, 0, to(false));
  pads.stick(1, 1.0, 0, to(false));
  EXPECT_EQ(typed(2'000'000), "");
  pads.button(1, PadButton::south, false, 2'000'000, to());
  pads.stick(1, 0, 2'000'000, to());
  press(1, PadButton::south, 2'100'000);
  EXPECT_EQ(typed(2'100'000), " ");
}

// Snapshots, as a browser's poll gives them: what changed is typed once.
TEST_F(PadTest, SnapshotsTypeWhatChanged) {
  using qz::platform::standardpad;
  const std::pair<std::uint32_t, double> polls[] = {
      {0, 0.0},                 // at rest
      {1u << 0, 0.0},           // A
      {1u << 0, 0.0},           // still held
      {(1u << 1) | (1u << 9), 0.1},  // B and Start; A let go
      {1u << 14, 0.3},          // d-pad left; the stick inside its dead zone
      {(1u << 15) | (1u << 8), 0.9},  // d-pad right, Back, the stick right
      {(1u << 2) | (1u << 3) | (1u << 4) | (1u << 5), 0.0},
      {1u << 7, -0.5},          // a trigger (not used), the stick left
  };
  const char* want[] = {"", " ", "", "ap", ",", ".<esc>.", "zx,.", ","};
  Micros t = 0;
  for (std::size_t i = 0; i < std::size(polls); ++i, t += 16'000) {
    pads.update(4, standardpad(polls[i].first, polls[i].second), t, to());
    EXPECT_EQ(drain(kb), want[i]) << "poll " << i;
  }
  pads.remove(4, tm);
  EXPECT_FALSE(tm.next());
}

// The buffer's 15 places count for a pad as for the keyboard.
TEST_F(PadTest, ABurstOfPressesFillsTheBufferNoFurther) {
  for (int i = 0; i < 20; ++i) {
    press(1, PadButton::south, i * 1000);
    release(1, PadButton::south, i * 1000);
  }
  EXPECT_EQ(kb.keys(), Keyboard::biosroom);
}

}  // namespace
