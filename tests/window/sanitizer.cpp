// The desktop's libraries keep some memory for as long as the process lives (D-Bus's link to the
// session, X's and the sound server's own caches). That is theirs, not a leak of the game's, and
// a sanitized build is told so; for the game run as a child the same list is in this file.
#include "sanitizer.h"

#include <fstream>

#include "support/harness.h"

namespace {
const char* const desktopsown = "leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb.so\n"
                                "leak:libpulse\nleak:libasound.so\nleak:libpipewire\n"
                                "leak:libspa\nleak:libwayland-client\nleak:libdecor\n";
}

extern "C" const char* __lsan_default_suppressions() { return desktopsown; }

namespace qz::test {

std::string leaksuppressions() {
  static Scratch dir;
  static const std::string path = dir.write("desktop.supp", desktopsown);
  return "suppressions=" + path;
}

}  // namespace qz::test
