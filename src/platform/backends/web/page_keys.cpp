#include "platform/backends/web/page_keys.h"

#include <string_view>

namespace qz::platform {
namespace {

// The browser's names of the keys that type a code of their own. Without Num Lock the keypad
// already comes named as the cursor block ("ArrowUp" for the keypad's 8).
struct Named {
  std::string_view name;
  PcKey key;
};
constexpr Named named[] = {
    {"Escape", PcKey::escape},   {"Enter", PcKey::enter},       {"Backspace", PcKey::backspace},
    {"Tab", PcKey::tab},         {"ArrowUp", PcKey::up},        {"ArrowDown", PcKey::down},
    {"ArrowLeft", PcKey::left},  {"ArrowRight", PcKey::right},  {"Home", PcKey::home},
    {"End", PcKey::end},         {"PageUp", PcKey::pgup},       {"PageDown", PcKey::pgdn},
    {"Insert", PcKey::ins},      {"Delete", PcKey::del},        {"F1", PcKey::f1},
    {"F2", PcKey::f2},           {"F3", PcKey::f3},             {"F4", PcKey::f4},
    {"F5", PcKey::f5},           {"F6", PcKey::f6},             {"F7", PcKey::f7},
    {"F8", PcKey::f8},           {"F9", PcKey::f9},             {"F10", PcKey::f10},
};

constexpr std::string_view modifiers[] = {"Shift",   "Control",    "Alt",     "AltGraph",
                                          "Meta",    "OS",         "CapsLock", "NumLock",
                                          "ScrollLock", "Fn",      "Hyper",   "Super"};

// One character of UTF-8, or nothing when the text is not exactly one.
std::optional<char32_t> onechar(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const auto b = static_cast<unsigned char>(s[0]);
  std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (s.size() != n) return std::nullopt;
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return c;
}

int idof(std::string_view code) {
  unsigned h = 2166136261u;  // FNV-1a: the same physical key, the same id
  for (char c : code) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return static_cast<int>(h & 0x7FFFFFFF);
}

}  // namespace

PageKey pagekey(const char* keyname, const char* codename, int flags) {
  const std::string_view key(keyname), code(codename);
  PageKey k;
  k.id = idof(code.empty() ? key : code);
  if (!(flags & keyflag::down)) {
    k.release = true;
    return k;
  }
  k.ignored = true;
  if (flags & keyflag::repeat) return k;  // the browser's repeat; ours comes from the typematic
  for (std::string_view m : modifiers)
    if (key == m) return k;
  // Alt (not AltGr) and the logo keys make the browser's and the desktop's shortcuts.
  if ((flags & keyflag::alt) && !(flags & keyflag::altgraph)) return k;
  if (flags & keyflag::meta) return k;
  k.ignored = false;
  for (const Named& n : named)
    if (key == n.name) {
      k.pc = pccode(n.key);
      return k;
    }
  const auto c = onechar(key);
  if ((flags & keyflag::ctrl) && !(flags & keyflag::altgraph)) {
    if (c)
      if (auto cc = controlcode(*c)) k.pc = PcCode{*cc, false};
    return k;
  }
  if (c)
    if (auto cc = charcode(*c)) k.pc = PcCode{*cc, false};
  return k;
}

}  // namespace qz::platform
