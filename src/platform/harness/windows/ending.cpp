// The ending of a run on Windows, where the build is the libretro core alone: the frontend owns
// the process and its signals, and the core makes no files of its own, so there is no
// temporary file to remove and no signal to take.
#include "platform/harness/ending.h"

#include <cstdio>
#include <cstdlib>

namespace qz::platform {

int remembertemp(const char*) { return -1; }
void forgettemp(int) {}
void removetemps() {}

StopSignals::StopSignals() = default;
StopSignals::~StopSignals() = default;

int stopsignal() { return 0; }
void clearstop() {}

void endnow(const char* line, int status) {
  std::fputs(line, stderr);
  std::_Exit(status);
}

}  // namespace qz::platform
