#include "platform/backends/desktop/sdl_input.h"

namespace qz::platform {
namespace {

struct Mapped {
  std::uint8_t code;
  bool extended;
};

// The keys whose code the key itself gives; the others give theirs through the text that the
// desktop makes of them (so that Shift, Caps Lock and the desktop's layout all count).
std::optional<Mapped> keycode(SDL_Scancode s, Uint16 mod) {
  const bool numlock = (mod & KMOD_NUM) != 0;
  switch (s) {
    case SDL_SCANCODE_ESCAPE: return Mapped{27, false};
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return Mapped{13, false};
    case SDL_SCANCODE_BACKSPACE: return Mapped{8, false};
    case SDL_SCANCODE_TAB: return Mapped{9, false};
    case SDL_SCANCODE_UP: return Mapped{scan::up, true};
    case SDL_SCANCODE_DOWN: return Mapped{scan::down, true};
    case SDL_SCANCODE_LEFT: return Mapped{scan::left, true};
    case SDL_SCANCODE_RIGHT: return Mapped{scan::right, true};
    case SDL_SCANCODE_HOME: return Mapped{scan::home, true};
    case SDL_SCANCODE_END: return Mapped{scan::end, true};
    case SDL_SCANCODE_PAGEUP: return Mapped{scan::pgup, true};
    case SDL_SCANCODE_PAGEDOWN: return Mapped{scan::pgdn, true};
    case SDL_SCANCODE_INSERT: return Mapped{scan::ins, true};
    case SDL_SCANCODE_DELETE: return Mapped{scan::del, true};
    default: break;
  }
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10)
    return Mapped{static_cast<std::uint8_t>(scan::f1 + (s - SDL_SCANCODE_F1)), true};
  // The keypad without Num Lock is the cursor block, as on a PC.
  if (!numlock) {
    switch (s) {
      case SDL_SCANCODE_KP_8: return Mapped{scan::up, true};
      case SDL_SCANCODE_KP_2: return Mapped{scan::down, true};
      case SDL_SCANCODE_KP_4: return Mapped{scan::left, true};
      case SDL_SCANCODE_KP_6: return Mapped{scan::right, true};
      case SDL_SCANCODE_KP_7: return Mapped{scan::home, true};
      case SDL_SCANCODE_KP_1: return Mapped{scan::end, true};
      case SDL_SCANCODE_KP_9: return Mapped{scan::pgup, true};
      case SDL_SCANCODE_KP_3: return Mapped{scan::pgdn, true};
      case SDL_SCANCODE_KP_0: return Mapped{scan::ins, true};
      case SDL_SCANCODE_KP_PERIOD: return Mapped{scan::del, true};
      default: break;
    }
  }
  // Ctrl with a letter gives the control codes 1..26.
  if ((mod & KMOD_CTRL) && s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) {
    const SDL_Keycode k = SDL_GetKeyFromScancode(s);
    if (k >= SDLK_a && k <= SDLK_z) return Mapped{static_cast<std::uint8_t>(k - SDLK_a + 1), false};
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
    const auto c = static_cast<unsigned char>(e.text.text[0]);
    // One character of plain ASCII, as the PC's keyboard has; anything else is not typed.
    if (c < ' ' || c > '~' || e.text.text[1] != '\0') return;
    press(key, c, false, now, kb, typing);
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
