// Preloaded into the program by a test to make a narrow moment happen every time: a call that
// fails as it does on a file system this machine lacks (a hard link on vfat), or a signal that
// comes just before a call. Set in the environment:
//   QZ_SHIM_FAIL=CALL:SUFFIX:ERRNO[;...]  every such call whose name ends in SUFFIX fails
//   QZ_SHIM_SIGNAL=CALL:SUFFIX:SIGNAL     the first such call is preceded by the signal,
//                                         sent to the program as kill(1) would send it
//   QZ_SHIM_WAIT=CALL:SUFFIX:FILE         the first such call waits until FILE exists (10 s
//                                         at most), for the test to act meanwhile
// CALL is open (open, openat), link (link, linkat) or rename (rename, renameat, renameat2); the
// name is the one opened, or the new one.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool endswith(const char* name, const char* suffix, std::size_t n) {
  const std::size_t len = std::strlen(name);
  return len >= n && std::memcmp(name + len - n, suffix, n) == 0;
}

// The first entry of `var` for `call` that `name` ends with: what follows its second colon (up
// to the next entry), or nullptr.
const char* lookup(const char* var, const char* call, const char* name) {
  const char* list = std::getenv(var);
  if (!list || !name) return nullptr;
  const std::size_t calllen = std::strlen(call);
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, ';');
    if (!end) end = p + std::strlen(p);
    const char* c1 = static_cast<const char*>(std::memchr(p, ':', end - p));
    const char* c2 = c1 ? static_cast<const char*>(std::memchr(c1 + 1, ':', end - c1 - 1)) : nullptr;
    if (c2 && static_cast<std::size_t>(c1 - p) == calllen && std::memcmp(p, call, calllen) == 0 &&
        endswith(name, c1 + 1, static_cast<std::size_t>(c2 - c1 - 1)))
      return c2 + 1;
    p = *end ? end + 1 : end;
  }
  return nullptr;
}

bool signalled = false, waited = false;

// True when the call is to fail (errno set).
bool before(const char* call, const char* name) {
  const int saved = errno;
  if (!waited) {
    if (const char* file = lookup("QZ_SHIM_WAIT", call, name)) {
      waited = true;
      char path[4096] = {};
      std::strncpy(path, file, std::min<std::size_t>(std::strcspn(file, ";"), sizeof path - 1));
      for (int i = 0; i < 1000 && access(path, F_OK) != 0; ++i) usleep(10'000);
    }
  }
  if (!signalled) {
    if (const char* sig = lookup("QZ_SHIM_SIGNAL", call, name)) {
      signalled = true;
      kill(getpid(), std::atoi(sig));
    }
  }
  errno = saved;
  const char* err = lookup("QZ_SHIM_FAIL", call, name);
  if (!err) return false;
  errno = std::atoi(err);
  return true;
}

template <typename F>
F real(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

mode_t modeof(int flags, va_list& ap) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, mode_t) : 0;
}

// open and openat, under each of their names; `dir` is AT_FDCWD for open.
int opened(const char* symbol, bool at, int dir, const char* path, int flags, mode_t mode) {
  if (before("open", path)) return -1;
  if (!at) return real<int (*)(const char*, int, ...)>(symbol)(path, flags, mode);
  return real<int (*)(int, const char*, int, ...)>(symbol)(dir, path, flags, mode);
}

}  // namespace

extern "C" {

#define QZ_MODE(flags)     \
  va_list ap;              \
  va_start(ap, flags);     \
  const mode_t mode = modeof(flags, ap); \
  va_end(ap)

int open(const char* path, int flags, ...) {
  QZ_MODE(flags);
  return opened("open", false, AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  QZ_MODE(flags);
  return opened("open64", false, AT_FDCWD, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  QZ_MODE(flags);
  return opened("openat", true, dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  QZ_MODE(flags);
  return opened("openat64", true, dir, path, flags, mode);
}

int link(const char* from, const char* to) {
  if (before("link", to)) return -1;
  static auto next = real<int (*)(const char*, const char*)>("link");
  return next(from, to);
}

int linkat(int fromdir, const char* from, int todir, const char* to, int flags) {
  if (before("link", to)) return -1;
  static auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
  return next(fromdir, from, todir, to, flags);
}

int rename(const char* from, const char* to) {
  if (before("rename", to)) return -1;
  static auto next = real<int (*)(const char*, const char*)>("rename");
  return next(from, to);
}

int renameat(int fromdir, const char* from, int todir, const char* to) {
  if (before("rename", to)) return -1;
  static auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
  return next(fromdir, from, todir, to);
}

int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned flags) {
  if (before("rename", to)) return -1;
  static auto next = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  return next(fromdir, from, todir, to, flags);
}

}  // extern "C"
