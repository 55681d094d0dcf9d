#include "platform/harness/recorder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/harness/keyscript.h"

namespace qz::platform {

Recorder::~Recorder() {
  if (file_) std::fclose(file_);
}

bool Recorder::open(const std::string& path, std::uint32_t seed, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": is a folder";
    return false;
  }
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    error = path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  path_ = path;
  const std::string head = "# seed " + std::to_string(seed) +
                           "\n# the keys as the game read them: FRAME KEY in the frame's own read,"
                           " FRAME+ KEY later in that frame\n";
  if (std::fputs(head.c_str(), file_) < 0 || std::fflush(file_) != 0) errno_ = errno;
  return true;
}

void Recorder::read(std::uint8_t code, bool extendedzero) {
  const bool thrownaway = afterread_ && polled_;
  polled_ = false;
  if (tail_) {  // the second half of a key already dealt with
    tail_ = false;
    return;
  }
  tail_ = extendedzero;
  if (thrownaway || !file_) return;
  const std::string line =
      std::to_string(frame_) + (afterread_ ? "+ " : " ") + keyname(code, extendedzero) + "\n";
  // Written at once, so that a game cut short still leaves the keys that led up to it.
  if (errno_ == 0 && (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0))
    errno_ = errno ? errno : EIO;
}

void Recorder::discard() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  std::remove(path_.c_str());
}

bool Recorder::close(std::string& error) {
  if (!file_) return true;
  const bool closed = std::fclose(file_) == 0;
  if (!closed && errno_ == 0) errno_ = errno ? errno : EIO;
  file_ = nullptr;
  if (errno_ != 0) {
    error = path_ + ": cannot write: " + std::strerror(errno_);
    return false;
  }
  return true;
}

}  // namespace qz::platform
