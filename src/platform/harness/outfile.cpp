#include "platform/harness/outfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qz::platform {

bool OutFile::open(const std::string& path, std::string& error) {
  discard();
  namespace fs = std::filesystem;
  const fs::path final(path);
  if (path.empty() || final.filename().empty()) {
    error = "'" + path + "' is not a file name";
    return false;
  }
  std::error_code ec;
  if (fs::is_directory(final, ec)) {
    error = path + ": is a folder";
    return false;
  }
  fs::path dir = final.parent_path();
  std::string temp = (dir / ("." + final.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; give it the usual permissions of a new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  file_ = fdopen(fd, "wb");
  if (!file_) {
    error = path + ": cannot write: " + std::strerror(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  path_ = path;
  temp_ = temp;
  errno_ = 0;
  return true;
}

bool OutFile::write(std::string_view bytes) {
  if (!file_ || errno_ != 0) return false;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    errno_ = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

bool OutFile::rewrite(std::uint64_t offset, std::string_view bytes) {
  if (!file_ || errno_ != 0 || std::fflush(file_) != 0) return false;
  const off_t end = ::ftello(file_);
  if (end < 0 || offset + bytes.size() > static_cast<std::uint64_t>(end)) return false;
  if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  if (!ok) errno_ = errno != 0 ? errno : EIO;
  if (::fseeko(file_, end, SEEK_SET) != 0 && errno_ == 0) errno_ = errno;
  return ok && errno_ == 0;
}

bool OutFile::commit(std::string& error) {
  if (!file_) {
    error = path_ + ": nothing to write";
    return false;
  }
  int err = errno_;
  if (std::fflush(file_) != 0 && err == 0) err = errno;
  if (std::fclose(file_) != 0 && err == 0) err = errno;
  file_ = nullptr;
  if (err == 0 && std::rename(temp_.c_str(), path_.c_str()) != 0) err = errno;
  if (err != 0) {
    error = path_ + ": cannot write: " + std::strerror(err);
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void OutFile::discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace qz::platform
