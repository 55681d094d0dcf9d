#include "platform/core/pckeys.h"

#include "platform/core/keyboard.h"

namespace qz::platform {

PcCode pccode(PcKey key) {
  switch (key) {
    case PcKey::escape: return {27, false};
    case PcKey::enter: return {13, false};
    case PcKey::backspace: return {8, false};
    case PcKey::tab: return {9, false};
    case PcKey::up: return {scan::up, true};
    case PcKey::down: return {scan::down, true};
    case PcKey::left: return {scan::left, true};
    case PcKey::right: return {scan::right, true};
    case PcKey::home: return {scan::home, true};
    case PcKey::end: return {scan::end, true};
    case PcKey::pgup: return {scan::pgup, true};
    case PcKey::pgdn: return {scan::pgdn, true};
    case PcKey::ins: return {scan::ins, true};
    case PcKey::del: return {scan::del, true};
    default: break;
  }
  const int f = static_cast<int>(key) - static_cast<int>(PcKey::f1);
  return {static_cast<std::uint8_t>(scan::f1 + f), true};
}

std::optional<PcKey> keypadcursor(int d) {
  constexpr std::optional<PcKey> pad[] = {
      PcKey::ins,  PcKey::end, PcKey::down,  PcKey::pgdn, PcKey::left, std::nullopt,
      PcKey::right, PcKey::home, PcKey::up, PcKey::pgup, PcKey::del};
  if (d < 0 || d > 10) return std::nullopt;
  return pad[d];
}

std::optional<std::uint8_t> controlcode(char32_t letter) {
  if (letter >= 'a' && letter <= 'z') return static_cast<std::uint8_t>(letter - 'a' + 1);
  if (letter >= 'A' && letter <= 'Z') return static_cast<std::uint8_t>(letter - 'A' + 1);
  return std::nullopt;
}

std::optional<std::uint8_t> charcode(char32_t c) {
  if (c < ' ' || c > '~') return std::nullopt;
  return static_cast<std::uint8_t>(c);
}

}  // namespace qz::platform
