// Placeholder clock, speaker, keyboard and entry, so the tree links until the real ones land.
#include <cstdint>

#include "game/game.h"
#include "platform/host.h"
#include "platform/services.h"

namespace qz {
namespace {
std::uint32_t state = 1;
// Carries the exit status from leave up the stack to run, which returns it.
struct Leave {
  int status;
};
}  // namespace
void sound(std::uint16_t) {}
void nosound() {}
void delay(std::uint16_t) {}
Int kbhit() { return 0; }
// kbhit reports no key, so a read can't wait for one: the throw unwinds to run, which returns 0.
Int getch() { throw host::OutOfKeys(); }
Int rand() {
  // Unsigned arithmetic wraps modulo 2^32. Bits 16 to 30 of the new state give the result, 0 to
  // 32767: from state 1 the state becomes 1015568748 and the result is 15496.
  state = state * 1664525u + 1013904223u;
  return static_cast<Int>((state >> 16) & 0x7fff);
}
void srand(std::uint32_t seed) { state = seed; }
std::uint32_t seedclock() { return 1; }
void leave(Int status) { throw Leave{status}; }
void framebegin() {}
void framedelay(Int) {}
void framekeyread() {}
void frameend() {}
namespace host {
int run(int, char**) {
  resetstate();
  try {
    return qz::main();
  } catch (const Leave& l) {
    return l.status;
  } catch (const OutOfKeys&) {
    return 0;
  }
}
void starttest() { resetstate(); }
std::vector<Tone> tones() { return {}; }
double clockms() { return 0; }
void typekeys(const std::vector<int>&) {}
long long framenumber() { return 0; }
}  // namespace host
}  // namespace qz
