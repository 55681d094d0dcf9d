#include "platform/harness/outfile.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/harness/ending.h"

namespace qz::platform {
namespace {

constexpr std::size_t bufsize = 64 << 10;
constexpr std::size_t longestname = 255;  // of one name in a folder, on every file system we meet

std::string folderof(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string nameof(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string why(int err) { return std::strerror(err); }

// The names of a descriptor the program already holds: /dev/stdout, /dev/fd/N and the like.
// It is used as it is, which works for a pipe or a socket that cannot be opened anew by name.
int heldfd(const std::string& path) {
  if (path == "-" || path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* dir : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::string d = dir;
    if (path.rfind(d, 0) != 0 || path.size() == d.size() || path.size() > d.size() + 6) continue;
    int n = 0;
    for (char c : path.substr(d.size())) {
      if (c < '0' || c > '9') return -1;
      n = n * 10 + (c - '0');
    }
    return n;
  }
  return -1;
}

bool closedatstart[3];

// Makes a new file in `folder` under `name`, its last six X's made letters and digits so that
// no file had the name (as mkstemp does by path); private until fchmod.
int maketemp(int folder, std::string& name) {
  static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::size_t at = name.size() - 6;
  for (int tries = 0; tries < 1000; ++tries) {
    unsigned char r[6];
    if (::getentropy(r, sizeof r) != 0) {
      timespec ts {};
      ::clock_gettime(CLOCK_MONOTONIC, &ts);
      const unsigned long v = static_cast<unsigned long>(ts.tv_nsec) * 2654435761u +
                              static_cast<unsigned long>(::getpid()) + tries;
      for (std::size_t i = 0; i < sizeof r; ++i) r[i] = static_cast<unsigned char>(v >> (i * 5));
    }
    for (std::size_t i = 0; i < sizeof r; ++i) name[at + i] = chars[r[i] % 62];
    const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool openclosedstandard() {
  for (int fd = 0; fd < 3; ++fd) {
    closedatstart[fd] = ::fcntl(fd, F_GETFD) < 0 && errno == EBADF;
    if (!closedatstart[fd]) continue;
    // The lowest free descriptor is the one that is closed: those below it are open by now.
    const int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got != fd) {
      if (got >= 0) ::close(got);
      return false;
    }
  }
  return true;
}

bool wasclosed(int fd) { return fd >= 0 && fd < 3 && closedatstart[fd]; }

std::string followlinks(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::vector<char> to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(p.c_str(), to.data(), to.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= to.size()) return p;
    std::string target(to.data(), static_cast<std::size_t>(n));
    p = target[0] == '/' ? target : folderof(p) + "/" + target;
  }
  return p;  // a loop of links: opening it says so
}

std::optional<FileId> identify(const std::string& path, bool output) {
  struct stat st {};
  const int held = path == "-" ? (output ? 1 : 0) : heldfd(path);
  if (held >= 0) {
    if (::fstat(held, &st) != 0) return std::nullopt;
  } else if (::stat(path.c_str(), &st) != 0) {
    // Not there yet: the folder it will be made in, and its name there.
    const std::string target = followlinks(path);
    if (::stat(folderof(target).c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino, nameof(target), false};
  }
  return FileId{st.st_dev, st.st_ino, "", S_ISCHR(st.st_mode)};
}

bool OutFile::open(const std::string& path, std::string& error) {
  discard();
  closefolder();
  errno_ = 0;
  finished_ = false;
  buf_.clear();
  seekable_ = false;
  if (path.empty()) {
    error = "'' is not a file name";
    return false;
  }
  path_ = path;
  if (const int held = heldfd(path); held >= 0) {  // standard output and the like, as they are
    if (wasclosed(held)) {
      error = (path == "-" ? std::string("standard output") : path) +
              ": cannot write: it was closed when the program started";
      return false;
    }
    fd_ = ::fcntl(held, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) {
      error = (path == "-" ? std::string("standard output") : path) + ": cannot write: " +
              why(errno);
      return false;
    }
    return true;
  }
  struct stat st {};
  const bool there = ::stat(path.c_str(), &st) == 0;
  if (there && S_ISDIR(st.st_mode)) {
    error = path + ": is a folder";
    return false;
  }
  if (!there && errno != ENOENT) {
    error = path + ": cannot write: " + why(errno);
    return false;
  }
  target_ = followlinks(path);
  struct stat at {};
  // A device, a FIFO, a socket, or a file reached through a link of the system's own that
  // names no file (/dev/stdout of a program whose output goes to a file): written in place.
  // A FIFO waits here for its reader.
  if (there && (!S_ISREG(st.st_mode) || ::lstat(target_.c_str(), &at) != 0)) {
    if (S_ISFIFO(st.st_mode)) {
      fd_ = openfifo(path, true);
    } else {
      do {
        fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      } while (fd_ < 0 && errno == EINTR && stopsignal() == 0);
    }
    if (fd_ < 0) {
      error = path + ": cannot write: " + why(errno);
      return false;
    }
    return true;
  }
  name_ = nameof(target_);
  if (name_.empty() || name_ == "." || name_ == "..") {
    error = "'" + path + "' is not a file name";
    return false;
  }
  folder_ = ::open(folderof(target_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) {
    error = path + ": cannot write: " + why(errno);
    return false;
  }
  // The file that is there is proven replaceable now, before the run, not found otherwise when
  // the run is over: one the user may not write is refused, as the shell's > refuses it; and
  // in a sticky folder (/tmp) another user's file cannot be renamed over.
  if (there) {
    if (::faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0) {
      error = path + ": cannot write: " + why(errno);
      return false;
    }
    struct stat folder {};
    const uid_t me = ::geteuid();
    if (::fstat(folder_, &folder) == 0 && (folder.st_mode & S_ISVTX) &&
        me != 0 && st.st_uid != me && folder.st_uid != me) {
      error = path + ": cannot write: another user's file in a sticky folder cannot be replaced";
      return false;
    }
  }
  // ".NAME.XXXXXX", with NAME cut short when the whole would be too long for the folder, made
  // in the folder held open, under a name that did not exist.
  std::string temp = "." + name_.substr(0, std::min(name_.size(), longestname - 8)) + ".XXXXXX";
  const int fd = maketemp(folder_, temp);
  if (fd < 0) {
    error = path + ": cannot write: " + why(errno);
    return false;
  }
  // Held before anything can run out of memory: whatever comes, discard() removes it.
  fd_ = fd;
  temp_ = std::move(temp);
  slot_ = remembertemp(folder_, temp_.c_str());
  // It is made private; give it the old file's permissions, or those of a new file.
  mode_t mode = st.st_mode & 07777;
  if (!there) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  old_.reserve(temp_.size() + 1);
  seekable_ = true;
  return true;
}

int openfifo(const std::string& path, bool write) {
  int fd = -1;
  for (;;) {
    if (stopsignal() != 0) {
      if (fd >= 0) ::close(fd);
      errno = EINTR;
      return -1;
    }
    // Opened for reading it is there at once, and waits for its writer in poll.
    if (fd < 0)
      fd = ::open(path.c_str(), (write ? O_WRONLY : O_RDONLY) | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno != ENXIO && errno != EINTR) return -1;  // ENXIO: no reader yet
    if (fd >= 0 && write) break;
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) == 1) break;  // something written, or a writer come and gone
      continue;
    }
    ::usleep(10'000);
  }
  // Used as any other file: a full pipe holds the writer back, an empty one the reader.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool waitabit(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 10) != 0;  // ready, or an error that the read then tells
}

bool OutFile::writeall(const char* p, std::size_t n) {
  while (n > 0) {
    // A signal that stops the run: what is left is not written. (A write to a full pipe that
    // it interrupts ends early, with what it had written, or with EINTR.)
    if (stopsignal() != 0) {
      fail(EINTR);
      return false;
    }
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      fail(errno);
      return false;
    }
    if (w == 0) {
      fail(EIO);
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool OutFile::write(std::string_view bytes) {
  if (fd_ < 0 || errno_ != 0) return false;
  if (buf_.size() + bytes.size() <= bufsize) {
    buf_.append(bytes);
    return true;
  }
  if (!flush()) return false;
  if (bytes.size() >= bufsize) return writeall(bytes.data(), bytes.size());
  buf_.append(bytes);
  return true;
}

bool OutFile::flush() {
  if (fd_ < 0 || errno_ != 0) return false;
  const bool ok = writeall(buf_.data(), buf_.size());
  buf_.clear();
  return ok;
}

bool OutFile::writeat(std::uint64_t offset, std::string_view bytes) {
  if (!seekable_ || !flush()) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(offset + done));
    if (w < 0 && errno == EINTR && stopsignal() == 0) continue;
    if (w <= 0) {
      fail(w < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return true;
}

int OutFile::fd() {
  flush();
  return fd_;
}

bool OutFile::finish(std::string& error) {
  const std::string shown = path_ == "-" ? "standard output" : path_;
  if (fd_ < 0) {
    error = shown + ": nothing to write";
    return false;
  }
  flush();
  int err = errno_;
  if (::close(fd_) != 0 && err == 0 && errno != EINTR) err = errno;
  fd_ = -1;
  if (err != 0) {
    discard();
    error = shown + ": cannot write: " + why(err);
    return false;
  }
  finished_ = true;
  return true;
}

bool OutFile::place(std::string& error) {
  if (!finished_) {
    error = (path_ == "-" ? std::string("standard output") : path_) + ": nothing to write";
    return false;
  }
  finished_ = false;
  if (temp_.empty()) return true;
  const bool renamed = ::renameat(folder_, temp_.c_str(), folder_, name_.c_str()) == 0;
  const int err = errno;
  if (!renamed) ::unlinkat(folder_, temp_.c_str(), 0);
  forgettemp(slot_);
  slot_ = -1;
  temp_.clear();
  if (!renamed) {
    error = path_ + ": cannot write: " + why(err);
    return false;
  }
  return true;
}

bool OutFile::placenew(const std::string& name, bool& taken, std::string& error) {
  taken = false;
  if (!finished_ || temp_.empty()) {
    error = name + ": nothing to write";
    return false;
  }
  const std::string target = folderof(target_) + "/" + name;
  int err = 0;
#if defined(__GLIBC__) && defined(RENAME_NOREPLACE)
  // One step where the file system has it ...
  if (::renameat2(folder_, temp_.c_str(), folder_, name.c_str(), RENAME_NOREPLACE) == 0) {
    finished_ = false;
    forgettemp(slot_);
    slot_ = -1;
    temp_.clear();
    return true;
  }
  err = errno;
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) {
    taken = err == EEXIST;
    if (!taken) error = target + ": cannot write: " + why(err);
    return false;
  }
#endif
  // ... else a hard link, which never takes a name that is there either.
  if (::linkat(folder_, temp_.c_str(), folder_, name.c_str(), 0) != 0) {
    err = errno;
    taken = err == EEXIST;
    if (!taken) error = target + ": cannot write: " + why(err);
    return false;
  }
  discard();
  return true;
}

void OutFile::holdold() {
  hadold_ = false;
  if (!finished_ || temp_.empty()) return;
  struct stat st {};
  if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return;
  hadold_ = true;
  // The temporary file's name, which was new, and a tilde: a name no other file has. (Its
  // room was made with the temporary file's: nothing here needs memory.)
  old_ = temp_;
  old_ += '~';
  if (::linkat(folder_, name_.c_str(), folder_, old_.c_str(), 0) == 0)
    oldslot_ = remembertemp(folder_, old_.c_str());
  else
    old_.clear();  // no hard links here (EPERM on vfat): it cannot be put back
}

bool OutFile::placekeeping(std::string& error) {
  placed_ = false;
  const bool shows = !temp_.empty();
  if (!place(error)) {
    keep();
    return false;
  }
  placed_ = shows;
  return true;
}

void OutFile::undo() {
  if (placed_) {
    if (!old_.empty())
      ::renameat(folder_, old_.c_str(), folder_, name_.c_str());
    else if (!hadold_)
      ::unlinkat(folder_, name_.c_str(), 0);
    // else the old file could not be held: the new one stays rather than none
    old_.clear();
  }
  keep();
}

void OutFile::keep() {
  if (!old_.empty()) ::unlinkat(folder_, old_.c_str(), 0);
  old_.clear();  // (keeps its room)
  forgettemp(oldslot_);
  oldslot_ = -1;
  placed_ = false;
  hadold_ = false;
}

bool placeall(std::initializer_list<OutFile*> files, std::string& error) {
  // Every signal that can be is held back, SIGABRT too (abort() lets its own through); those
  // of a fault of the program's own cannot be.
  sigset_t all, was;
  sigfillset(&all);
  for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
  pthread_sigmask(SIG_BLOCK, &all, &was);
  auto putback = [&] {
    for (OutFile* f : files) {
      if (!f) continue;
      f->undo();
      f->discard();
    }
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
  };
  for (OutFile* f : files)
    if (f && f->finished()) f->holdold();
  // The point of no return: a stop asked for until now, or held back and waiting, places
  // nothing (it comes as the signals are let through again).
  if (stopsignal() != 0 || stoppending()) {
    putback();
    return false;
  }
  settle();
  bool ok = true;
  try {
    // Those that can be put back first: one that cannot goes only when all others are in place.
    for (const bool undoable : {true, false})
      for (OutFile* f : files)
        if (ok && f && f->finished() && f->undoable() == undoable) ok = f->placekeeping(error);
  } catch (...) {  // no memory for a message: put back all the same, and tell the caller
    putback();
    throw;
  }
  if (!ok) {
    putback();
    return false;
  }
  for (OutFile* f : files)
    if (f) f->keep();
  pthread_sigmask(SIG_SETMASK, &was, nullptr);
  return true;
}

void OutFile::discard() {
  finished_ = false;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  buf_.clear();
  if (!temp_.empty()) {
    ::unlinkat(folder_, temp_.c_str(), 0);
    forgettemp(slot_);
    slot_ = -1;
    temp_.clear();
  }
}

void OutFile::closefolder() {
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

}  // namespace qz::platform
