#include "platform/backends/desktop/sdl_input.h"

#include "platform/core/pckeys.h"

namespace qz::platform {
namespace {

using Mapped = PcCode;

// The keys whose code the key itself gives; the others give theirs through the text that the
// desktop makes of them (so that Shift, Caps Lock and the desktop's layout all count).
std::optional<Mapped> keycode(SDL_Scancode s, Uint16 mod) {
  const bool numlock = (mod & KMOD_NUM) != 0;
  switch (s) {
    case SDL_SCANCODE_ESCAPE: return pccode(PcKey::escape);
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return pccode(PcKey::enter);
    case SDL_SCANCODE_BACKSPACE: return pccode(PcKey::backspace);
    case SDL_SCANCODE_TAB: return pccode(PcKey::tab);
    case SDL_SCANCODE_UP: return pccode(PcKey::up);
    case SDL_SCANCODE_DOWN: return pccode(PcKey::down);
    case SDL_SCANCODE_LEFT: return pccode(PcKey::left);
    case SDL_SCANCODE_RIGHT: return pccode(PcKey::right);
    case SDL_SCANCODE_HOME: return pccode(PcKey::home);
    case SDL_SCANCODE_END: return pccode(PcKey::end);
    case SDL_SCANCODE_PAGEUP: return pccode(PcKey::pgup);
    case SDL_SCANCODE_PAGEDOWN: return pccode(PcKey::pgdn);
    case SDL_SCANCODE_INSERT: return pccode(PcKey::ins);
    case SDL_SCANCODE_DELETE: return pccode(PcKey::del);
    default: break;
  }
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10)
    return pccode(static_cast<PcKey>(static_cast<int>(PcKey::f1) + (s - SDL_SCANCODE_F1)));
  // The keypad without Num Lock is the cursor block, as on a PC.
  if (!numlock) {
    std::optional<PcKey> k;
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) k = keypadcursor(s - SDL_SCANCODE_KP_1 + 1);
    if (s == SDL_SCANCODE_KP_0) k = keypadcursor(0);
    if (s == SDL_SCANCODE_KP_PERIOD) k = keypadcursor(10);
    if (k) return pccode(*k);
  }
  // Ctrl with a letter gives the control codes 1..26.
  if ((mod & KMOD_CTRL) && s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) {
    const SDL_Keycode k = SDL_GetKeyFromScancode(s);
    if (auto c = controlcode(static_cast<char32_t>(k))) return Mapped{*c, false};
    return Mapped{static_cast<std::uint8_t>(s - SDL_SCANCODE_A + 1), false};
  }
  return std::nullopt;
}

bool modifier(SDL_Scancode s) {
  return (s >= SDL_SCANCODE_LCTRL && s <= SDL_SCANCODE_RGUI) || s == SDL_SCANCODE_CAPSLOCK ||
         s == SDL_SCANCODE_NUMLOCKCLEAR || s == SDL_SCANCODE_SCROLLLOCK ||
         s == SDL_SCANCODE_MODE;
}

}  // namespace

void KeyInput::press(SDL_Scancode key, std::uint8_t code, bool extended, Micros now,
                     Keyboard& kb, bool typing) {
  if (!typing) return;
  typematic_.press(key, code, extended, now, kb);
}

void KeyInput::event(const SDL_Event& e, Micros now, Keyboard& kb, bool typing,
                     WindowKeys& asks) {
  if (e.type == SDL_KEYDOWN) {
    awaiting_ = SDL_SCANCODE_UNKNOWN;  // a text event after this belongs to this key or none
    const SDL_Keysym& k = e.key.keysym;
    if (e.key.repeat) return;  // the desktop's repeat; ours comes from repeat()
    if (modifier(k.scancode)) return;
    // The key that repeats is the last one pressed, as on a PC.
    typematic_.stop();
    if (k.scancode == SDL_SCANCODE_PRINTSCREEN) {
      asks.screenshot = true;
      return;
    }
    const bool enter = k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER;
    if ((k.mod & KMOD_ALT) && enter) {
      asks.fullscreen = true;
      return;
    }
    // Left Alt and the logo keys make the desktop's shortcuts, not the game's keys (the right
    // Alt is AltGr on many layouts, and its characters are typed).
    if ((k.mod & KMOD_LALT) || (k.mod & KMOD_GUI)) return;
    if (auto m = keycode(k.scancode, k.mod)) {
      press(k.scancode, m->code, m->extended, now, kb, typing);
      return;
    }
    if ((k.mod & KMOD_CTRL) && !(k.mod & KMOD_RALT)) return;
    awaiting_ = k.scancode;
    return;
  }
  if (e.type == SDL_TEXTINPUT) {
    const SDL_Scancode key = awaiting_;
    awaiting_ = SDL_SCANCODE_UNKNOWN;
    if (key == SDL_SCANCODE_UNKNOWN) return;  // the desktop's repeat, or no key of ours
    // One character of plain ASCII, as the PC's keyboard has; anything else is not typed.
    const auto c = charcode(static_cast<unsigned char>(e.text.text[0]));
    if (!c || e.text.text[1] != '\0') return;
    press(key, *c, false, now, kb, typing);
    return;
  }
  if (e.type == SDL_KEYUP) {
    typematic_.release(e.key.keysym.scancode);
    return;
  }
}

void KeyInput::repeat(Micros now, Keyboard& kb, bool typing) {
  if (!typing) {
    typematic_.stop();
    return;
  }
  typematic_.repeat(now, kb);
}

std::optional<Micros> KeyInput::nextrepeat() const { return typematic_.next(); }

void KeyInput::releaseall() {
  typematic_.stop();
  awaiting_ = SDL_SCANCODE_UNKNOWN;
}

}  // namespace qz::platform
