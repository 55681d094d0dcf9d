#include "platform/harness/ending.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace qz::platform {
namespace {

constexpr int slots = 32;
constexpr int longest = 4096;
// 0: free; 1: being filled or emptied; 2: holds the name of a temporary file.
std::atomic<int> state[slots];
char names[slots][longest];

volatile std::sig_atomic_t requested = 0;
constexpr int caught[4] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void onsignal(int sig) {
  if (sig == SIGPIPE) {  // the reader of a pipe has gone: once is enough
    if (requested == 0) requested = sig;
    return;
  }
  if (requested != 0) {
    // Asked twice: the run has not stopped in time, so it ends here.
    removetemps();
    _exit(128 + sig);
  }
  requested = sig;
}

}  // namespace

int remembertemp(const char* path) {
  if (std::strlen(path) >= longest) return -1;
  for (int i = 0; i < slots; ++i) {
    int free = 0;
    if (state[i].compare_exchange_strong(free, 1)) {
      std::strcpy(names[i], path);
      state[i].store(2);
      return i;
    }
  }
  return -1;
}

void forgettemp(int slot) {
  if (slot >= 0 && slot < slots) state[slot].store(0);
}

void removetemps() {
  for (int i = 0; i < slots; ++i) {
    int held = 2;
    if (state[i].compare_exchange_strong(held, 1)) {
      ::unlink(names[i]);
      state[i].store(0);
    }
  }
}

StopSignals::StopSignals() {
  requested = 0;
  struct sigaction sa {};
  sa.sa_handler = onsignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a write to a full pipe, or an open of a FIFO, gives up
  // A signal ignored when the program started (nohup, a background job of a script) stays so.
  for (int i = 0; i < 4; ++i) {
    sigaction(caught[i], nullptr, &old_[i]);
    if (old_[i].sa_handler != SIG_IGN) sigaction(caught[i], &sa, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &oldxfsz_);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 4; ++i) sigaction(caught[i], &old_[i], nullptr);
  sigaction(SIGXFSZ, &oldxfsz_, nullptr);
  requested = 0;
}

int stopsignal() { return requested; }
void clearstop() { requested = 0; }

void endnow(const char* line, int status) {
  removetemps();
  std::size_t n = std::strlen(line);
  while (n > 0) {
    const ssize_t w = ::write(2, line, n);
    if (w <= 0) break;
    line += w;
    n -= static_cast<std::size_t>(w);
  }
  _exit(status);
}

}  // namespace qz::platform
