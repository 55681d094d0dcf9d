// The page's key events as the PC's codes: the same table as the window's keys.
#include <gtest/gtest.h>

#include <optional>

#include "platform/backends/web/page_keys.h"

namespace {

using namespace qz::platform;
using F = int;
constexpr F down = keyflag::event | keyflag::down;

struct Case {
  const char* key;
  const char* code;
  F flags;
  bool ignored;
  std::optional<PcCode> pc;
};

TEST(PageKeys, BrowserKeyEventsTypeThePcsCodes) {
  const Case cases[] = {
      {"a", "KeyA", down, false, PcCode{'a', false}},
      {"A", "KeyA", down, false, PcCode{'A', false}},  // Shift and Caps Lock count
      {" ", "Space", down, false, PcCode{' ', false}},
      {",", "Comma", down, false, PcCode{',', false}},
      {"Escape", "Escape", down, false, PcCode{27, false}},
      {"Enter", "NumpadEnter", down, false, PcCode{13, false}},
      {"Backspace", "Backspace", down, false, PcCode{8, false}},
      {"ArrowUp", "ArrowUp", down, false, PcCode{72, true}},
      {"ArrowLeft", "Numpad4", down, false, PcCode{75, true}},  // the keypad without Num Lock
      {"4", "Numpad4", down, false, PcCode{'4', false}},        // and with it
      {"Delete", "Delete", down, false, PcCode{83, true}},
      {"F1", "F1", down, false, PcCode{59, true}},
      {"F10", "F10", down, false, PcCode{68, true}},
      {"F11", "F11", down, false, std::nullopt},  // no key of the PC's: nothing typed
      {"\xc3\xa9", "KeyE", down, false, std::nullopt},  // not plain ASCII
      {"@", "KeyQ", down | keyflag::altgraph | keyflag::alt | keyflag::ctrl, false,
       PcCode{'@', false}},  // AltGr's characters are typed
      {"c", "KeyC", down | keyflag::ctrl, false, PcCode{3, false}},
      {"C", "KeyC", down | keyflag::ctrl, false, PcCode{3, false}},
      {"1", "Digit1", down | keyflag::ctrl, false, std::nullopt},
      {"a", "KeyA", down | keyflag::alt, true, std::nullopt},   // the browser's shortcuts
      {"a", "KeyA", down | keyflag::meta, true, std::nullopt},
      {"a", "KeyA", down | keyflag::repeat, true, std::nullopt},  // the browser's repeat
      {"Shift", "ShiftLeft", down, true, std::nullopt},
      {"CapsLock", "CapsLock", down, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.code);
    const PageKey k = pagekey(c.key, c.code, c.flags);
    EXPECT_FALSE(k.release);
    EXPECT_EQ(k.ignored, c.ignored);
    ASSERT_EQ(k.pc.has_value(), c.pc.has_value());
    if (c.pc) {
      EXPECT_EQ(k.pc->code, c.pc->code);
      EXPECT_EQ(k.pc->extended, c.pc->extended);
    }
  }
}

TEST(PageKeys, AReleaseNamesThePhysicalKeyOfItsPress) {
  const PageKey press = pagekey(",", "Comma", down);
  const PageKey release = pagekey("<", "Comma", keyflag::event);  // Shift went down meanwhile
  EXPECT_TRUE(release.release);
  EXPECT_EQ(release.id, press.id);
  EXPECT_NE(pagekey(".", "Period", down).id, press.id);
}

}  // namespace
