#include "platform/harness/ending.h"

#include <fcntl.h>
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
int folders[slots];

volatile std::sig_atomic_t requested = 0;
volatile std::sig_atomic_t settled = 0;
// The request was taken as the run's ordinary end (the window's SIGINT): the run no longer
// stops for it, but it still counts as asked once.
volatile std::sig_atomic_t heeded = 0;

// Every signal whose default action ends the program, SIGXFSZ aside (ignored meanwhile); the
// real-time ones are taken too, from SIGRTMIN on (the C library keeps those below for itself).
constexpr int ending[] = {SIGHUP,  SIGINT,    SIGQUIT,   SIGILL,  SIGTRAP,   SIGABRT,
                          SIGBUS,  SIGFPE,    SIGUSR1,   SIGSEGV, SIGUSR2,   SIGPIPE,
                          SIGALRM, SIGTERM,   SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF,
                          SIGIO,   SIGPWR,    SIGSYS};
// What each signal did before, and whether it was taken here.
struct sigaction before[NSIG];
bool taken[NSIG];

bool fault(int sig) {
  return sig == SIGILL || sig == SIGTRAP || sig == SIGABRT || sig == SIGBUS || sig == SIGFPE ||
         sig == SIGSEGV || sig == SIGSYS;
}

void onsignal(int sig, siginfo_t* info, void*) {
  // A fault of the program's own (a bad address, abort()) rather than a signal sent to it: its
  // temporary files go, and it ends as it would have, by the signal, core and all.
  if (fault(sig) && (info == nullptr || info->si_code > 0 || info->si_code == SI_TKILL)) {
    removetemps();
    sigaction(sig, &before[sig], nullptr);
    raise(sig);  // delivered as this handler returns
    return;
  }
  if (settled) return;  // the outputs are going in place: the run ends as it will
  if (sig == SIGPIPE) {  // the reader of a pipe has gone: once is enough
    if (requested == 0 || heeded != 0) {
      requested = sig;
      heeded = 0;
    }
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

int remembertemp(int folder, const char* name) {
  if (std::strlen(name) >= longest) return -1;
  for (int i = 0; i < slots; ++i) {
    int free = 0;
    if (state[i].compare_exchange_strong(free, 1)) {
      std::strcpy(names[i], name);
      folders[i] = folder;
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
      ::unlinkat(folders[i], names[i], 0);
      state[i].store(0);
    }
  }
}

StopSignals::StopSignals() {
  requested = 0;
  settled = 0;
  heeded = 0;
  struct sigaction sa {};
  sa.sa_sigaction = onsignal;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a write to a full pipe, or an open of a FIFO, gives up.
  sa.sa_flags = SA_SIGINFO;
  // Only a signal left to its default is taken: one ignored when the program started (nohup, a
  // background job of a script) stays ignored, and one with a handler of its own (a debugging
  // tool's) keeps it.
  auto take = [&](int sig) {
    taken[sig] = sigaction(sig, nullptr, &before[sig]) == 0 &&
                 !(before[sig].sa_flags & SA_SIGINFO) && before[sig].sa_handler == SIG_DFL &&
                 sigaction(sig, &sa, nullptr) == 0;
  };
  for (int sig : ending) take(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < NSIG; ++sig) take(sig);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &oldxfsz_);
}

StopSignals::~StopSignals() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (taken[sig]) sigaction(sig, &before[sig], nullptr);
    taken[sig] = false;
  }
  sigaction(SIGXFSZ, &oldxfsz_, nullptr);
  requested = 0;
  settled = 0;
  heeded = 0;
}

int stopsignal() { return heeded != 0 ? 0 : requested; }
void heedstop() { heeded = 1; }

bool stoppending() {
  sigset_t waiting;
  if (sigpending(&waiting) != 0) return false;
  for (int sig = 1; sig < NSIG; ++sig)
    if (taken[sig] && sigismember(&waiting, sig) == 1) return true;
  return false;
}

void settle() {
  settled = 1;
  requested = 0;
}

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
