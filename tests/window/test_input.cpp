// The desktop's keys as a PC's: the codes, the window's own keys, the PC's repeat and the
// 15-key buffer, fed with the events SDL would send.
#include <SDL.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/core/keyboard.h"
#include "platform/backends/desktop/sdl_input.h"

namespace {

using qz::platform::KeyInput;
using qz::platform::Keyboard;
using qz::platform::Micros;
using qz::platform::Typematic;
using qz::platform::WindowKeys;

SDL_Event down(SDL_Scancode sc, Uint16 mod = KMOD_NONE, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event up(SDL_Scancode sc) {
  SDL_Event e = down(sc);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  return e;
}

SDL_Event text(const char* t) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", t);
  return e;
}

std::vector<int> drain(Keyboard& kb) {
  std::vector<int> out;
  while (kb.waiting()) out.push_back(kb.get());
  return out;
}

struct Typing {
  const char* what;
  std::vector<SDL_Event> events;
  std::vector<int> codes;  // as getch would read them
  bool screenshot = false, fullscreen = false;
};

void PrintTo(const Typing& t, std::ostream* os) { *os << t.what; }

class Keys : public testing::TestWithParam<Typing> {};

TEST_P(Keys, ComeAsThePCsCodes) {
  const Typing& t = GetParam();
  KeyInput in;
  Keyboard kb;
  WindowKeys asks;
  for (const auto& e : t.events) in.event(e, 0, kb, true, asks);
  EXPECT_EQ(drain(kb), t.codes);
  EXPECT_EQ(asks.screenshot, t.screenshot);
  EXPECT_EQ(asks.fullscreen, t.fullscreen);
}

INSTANTIATE_TEST_SUITE_P(
    Events, Keys,
    testing::Values(
        Typing{"letter", {down(SDL_SCANCODE_A), text("a"), up(SDL_SCANCODE_A)}, {'a'}},
        Typing{"shifted", {down(SDL_SCANCODE_A, KMOD_LSHIFT), text("A")}, {'A'}},
        Typing{"capslock", {down(SDL_SCANCODE_A, KMOD_CAPS), text("A")}, {'A'}},
        Typing{"comma", {down(SDL_SCANCODE_COMMA), text(",")}, {','}},
        Typing{"space", {down(SDL_SCANCODE_SPACE), text(" ")}, {' '}},
        Typing{"escape", {down(SDL_SCANCODE_ESCAPE)}, {27}},
        Typing{"enter", {down(SDL_SCANCODE_RETURN)}, {13}},
        Typing{"backspace", {down(SDL_SCANCODE_BACKSPACE)}, {8}},
        Typing{"arrow", {down(SDL_SCANCODE_UP)}, {0, 72}},
        Typing{"f10", {down(SDL_SCANCODE_F10)}, {0, 68}},
        Typing{"keypadarrow", {down(SDL_SCANCODE_KP_4)}, {0, 75}},
        Typing{"keypaddigit", {down(SDL_SCANCODE_KP_4, KMOD_NUM), text("4")}, {'4'}},
        Typing{"control", {down(SDL_SCANCODE_C, KMOD_LCTRL)}, {3}},
        Typing{"altletter", {down(SDL_SCANCODE_X, KMOD_LALT), text("x")}, {}},
        Typing{"altgr", {down(SDL_SCANCODE_Q, KMOD_RALT), text("@")}, {'@'}},
        Typing{"desktoprepeat",
               {down(SDL_SCANCODE_A), text("a"), down(SDL_SCANCODE_A, KMOD_NONE, true), text("a"),
                down(SDL_SCANCODE_UP, KMOD_NONE, true)},
               {'a'}},
        Typing{"textalone", {text("z")}, {}},
        Typing{"notascii", {down(SDL_SCANCODE_E), text("\xc3\xa9")}, {}},
        Typing{"shiftalone", {down(SDL_SCANCODE_LSHIFT), up(SDL_SCANCODE_LSHIFT)}, {}},
        Typing{"printscreen", {down(SDL_SCANCODE_PRINTSCREEN), up(SDL_SCANCODE_PRINTSCREEN)},
               {}, true, false},
        Typing{"altenter", {down(SDL_SCANCODE_RETURN, KMOD_LALT), up(SDL_SCANCODE_RETURN)}, {},
               false, true},
        Typing{"altenterkeypad", {down(SDL_SCANCODE_KP_ENTER, KMOD_RALT)}, {}, false, true}),
    [](const auto& info) { return std::string(info.param.what); });

// Keys typed while a script plays are not the game's; the window's own keys still act.
TEST(Keys, WhileAScriptPlaysOnlyTheWindowsKeysAct) {
  KeyInput in;
  Keyboard kb;
  WindowKeys asks;
  for (const auto& e : {down(SDL_SCANCODE_A), text("a"), down(SDL_SCANCODE_UP),
                        down(SDL_SCANCODE_PRINTSCREEN)})
    in.event(e, 0, kb, false, asks);
  in.repeat(2'000'000, kb, false);
  EXPECT_FALSE(kb.waiting());
  EXPECT_TRUE(asks.screenshot);
}

struct Moment {
  Micros t;
  int typed;  // keys typed since the last moment
};

// A held key: once at the press, again 500 ms later, then every 1 / 10.9 s, whatever the
// desktop does; the window is told when to wake for the next.
TEST(KeyRepeat, FirstAfterHalfASecondThenTenPointNineASecond) {
  KeyInput in;
  Keyboard kb;
  WindowKeys asks;
  in.event(down(SDL_SCANCODE_A), 0, kb, true, asks);
  in.event(text("a"), 0, kb, true, asks);
  const Micros e = Typematic::repeatevery;
  const Moment moments[] = {{0, 1},           {499'999, 0},         {500'000, 1},
                            {500'000 + e - 1, 0}, {500'000 + e, 1}, {500'000 + 11 * e, 10}};
  for (const auto& m : moments) {
    in.repeat(m.t, kb, true);
    EXPECT_EQ(static_cast<int>(drain(kb).size()), m.typed) << "at " << m.t;
  }
  ASSERT_TRUE(in.nextrepeat());
  EXPECT_EQ(*in.nextrepeat(), 500'000 + 12 * e);
  // Over a whole second, 10 or 11.
  in.repeat(2'000'000, kb, true);
  drain(kb);
  in.repeat(3'000'000, kb, true);
  const auto second = drain(kb);
  EXPECT_GE(second.size(), 10u);
  EXPECT_LE(second.size(), 11u);
  EXPECT_EQ(second.front(), 'a');
  in.event(up(SDL_SCANCODE_A), 3'000'000, kb, true, asks);
  EXPECT_FALSE(in.nextrepeat());
  in.repeat(9'000'000, kb, true);
  EXPECT_FALSE(kb.waiting());
}

// Only the last key pressed repeats; letting it go leaves nothing repeating, even with an
// older key still held. An extended key repeats whole.
TEST(KeyRepeat, OnlyTheLastKeyPressedRepeats) {
  KeyInput in;
  Keyboard kb;
  WindowKeys asks;
  in.event(down(SDL_SCANCODE_A), 0, kb, true, asks);
  in.event(text("a"), 0, kb, true, asks);
  in.event(down(SDL_SCANCODE_UP), 100'000, kb, true, asks);
  in.repeat(600'000, kb, true);
  EXPECT_EQ(drain(kb), (std::vector<int>{'a', 0, 72, 0, 72}));
  in.event(up(SDL_SCANCODE_UP), 650'000, kb, true, asks);
  in.repeat(5'000'000, kb, true);
  EXPECT_FALSE(kb.waiting());
  EXPECT_FALSE(in.nextrepeat());
}

// The BIOS keeps 15 keys: what is typed or repeated into a full buffer is lost.
TEST(KeyBuffer, HoldsFifteenKeysFromTheKeyboard) {
  KeyInput in;
  Keyboard kb;
  WindowKeys asks;
  const char* letters = "abcdefghijklmnopqrst";
  for (int i = 0; i < 20; ++i) {
    const auto sc = static_cast<SDL_Scancode>(SDL_SCANCODE_A + i);
    const char t[2] = {letters[i], 0};
    in.event(down(sc), i * 1000, kb, true, asks);
    in.event(text(t), i * 1000, kb, true, asks);
    in.event(up(sc), i * 1000, kb, true, asks);
  }
  in.event(down(SDL_SCANCODE_Z), 30'000, kb, true, asks);
  in.event(text("z"), 30'000, kb, true, asks);
  in.repeat(5'000'000, kb, true);
  EXPECT_EQ(kb.keys(), Keyboard::biosroom);
  std::string got;
  for (int c : drain(kb)) got += static_cast<char>(c);
  EXPECT_EQ(got, "abcdefghijklmno");
}

}  // namespace
