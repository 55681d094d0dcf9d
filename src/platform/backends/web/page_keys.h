// The page's keyboard as a PC's: a browser's key event (its event.key, event.code and
// modifiers) becomes the PC's key code, by the same table as the window's keys.
#pragma once

#include <optional>

#include "platform/core/pckeys.h"

namespace qz::platform {

// The page's flags of a key event.
namespace keyflag {
constexpr int event = 1, down = 2, repeat = 4, ctrl = 8, alt = 16, altgraph = 32, meta = 64;
}

struct PageKey {
  int id = 0;              // the physical key (event.code), for its release
  bool release = false;    // the key came up
  bool ignored = false;    // the browser's own repeat, a modifier, a shortcut: nothing at all
  std::optional<PcCode> pc;  // what it types; nothing for a key the PC has not
};

PageKey pagekey(const char* key, const char* code, int flags);

}  // namespace qz::platform
