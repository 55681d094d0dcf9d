#include "platform/harness/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <climits>
#include <cstring>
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
      openfifo(path);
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
  std::string name = nameof(target_);
  if (name.empty() || name == "." || name == "..") {
    error = "'" + path + "' is not a file name";
    return false;
  }
  // The file that is there is proven replaceable now, before the run, not found otherwise when
  // the run is over: one the user may not write is refused, as the shell's > refuses it; and
  // in a sticky folder (/tmp) another user's file cannot be renamed over.
  if (there) {
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
      error = path + ": cannot write: " + why(errno);
      return false;
    }
    struct stat folder {};
    const uid_t me = ::geteuid();
    if (::stat(folderof(target_).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
        me != 0 && st.st_uid != me && folder.st_uid != me) {
      error = path + ": cannot write: another user's file in a sticky folder cannot be replaced";
      return false;
    }
  }
  // ".NAME.XXXXXX", with NAME cut short when the whole would be too long for the folder.
  if (name.size() + 8 > longestname) name.resize(longestname - 8);
  std::string temp = folderof(target_) + "/." + name + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot write: " + why(errno);
    return false;
  }
  slot_ = remembertemp(temp.c_str());
  // mkstemp makes the file private; give it the old file's permissions, or those of a new file.
  mode_t mode = st.st_mode & 07777;
  if (!there) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  fd_ = fd;
  temp_ = temp;
  old_.reserve(temp_.size() + 1);
  seekable_ = true;
  return true;
}

// A FIFO is opened once it has a reader. Its reader is looked for every 10 ms rather than
// waited on in open(), so that a signal that came just before the wait still ends it: a
// blocking open would wait on through a signal it was not yet in when the signal came.
void OutFile::openfifo(const std::string& path) {
  for (;;) {
    if (stopsignal() != 0) {
      fd_ = -1;
      errno = EINTR;
      return;
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ >= 0) break;
    if (errno != ENXIO && errno != EINTR) return;  // ENXIO: no reader yet
    ::usleep(10'000);
  }
  // Written as any other output: a full pipe holds the writer back.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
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
  const bool renamed = std::rename(temp_.c_str(), target_.c_str()) == 0;
  const int err = errno;
  if (!renamed) ::unlink(temp_.c_str());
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
  const std::string target = folderof(temp_) + "/" + name;
  int err = 0;
#if defined(__GLIBC__) && defined(RENAME_NOREPLACE)
  // One step where the file system has it ...
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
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
  if (::link(temp_.c_str(), target.c_str()) != 0) {
    err = errno;
    taken = err == EEXIST;
    if (!taken) error = target + ": cannot write: " + why(err);
    return false;
  }
  discard();
  return true;
}

bool OutFile::placekeeping(std::string& error) {
  placed_ = false;
  if (finished_ && !temp_.empty()) {
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      // The temporary file's name, which was new, and a tilde: a name no other file has. (Its
      // room was made with the temporary file's: nothing here needs memory.)
      old_ = temp_;
      old_ += '~';
      if (::link(target_.c_str(), old_.c_str()) == 0)
        oldslot_ = remembertemp(old_.c_str());
      else
        old_.clear();
    }
  }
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
      std::rename(old_.c_str(), target_.c_str());
    else
      ::unlink(target_.c_str());
    old_.clear();
  }
  keep();
}

void OutFile::keep() {
  if (!old_.empty()) ::unlink(old_.c_str());
  old_.clear();  // (keeps its room)
  forgettemp(oldslot_);
  oldslot_ = -1;
  placed_ = false;
}

bool placeall(std::initializer_list<OutFile*> files, std::string& error) {
  sigset_t all, was;
  sigfillset(&all);
  for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS})
    sigdelset(&all, fault);
  sigprocmask(SIG_BLOCK, &all, &was);
  bool ok = true;
  try {
    for (OutFile* f : files)
      if (ok && f && f->finished()) ok = f->placekeeping(error);
  } catch (...) {  // no memory for a message: put back all the same, and tell the caller
    for (OutFile* f : files) {
      if (!f) continue;
      f->undo();
      f->discard();
    }
    sigprocmask(SIG_SETMASK, &was, nullptr);
    throw;
  }
  for (OutFile* f : files) {
    if (!f) continue;
    if (ok) {
      f->keep();
    } else {
      f->undo();
      f->discard();
    }
  }
  sigprocmask(SIG_SETMASK, &was, nullptr);
  return ok;
}

void OutFile::discard() {
  finished_ = false;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  buf_.clear();
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    forgettemp(slot_);
    slot_ = -1;
    temp_.clear();
  }
}

}  // namespace qz::platform
