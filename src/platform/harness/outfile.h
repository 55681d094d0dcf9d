// An output file that appears under its name only when it is complete: it is written to a
// temporary file beside the final name and renamed over it at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qz::platform {

class OutFile {
 public:
  OutFile() = default;
  ~OutFile() { discard(); }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Makes the temporary file; false with a reason naming the file when it cannot be made.
  bool open(const std::string& path, std::string& error);
  bool write(std::string_view bytes);  // false once anything has failed
  // Writes bytes over those already written at `offset`, then goes on writing at the end. False
  // when the file cannot be written there (a pipe or a terminal cannot seek): nothing changes.
  bool rewrite(std::uint64_t offset, std::string_view bytes);
  bool commit(std::string& error);     // closes and renames; false when the file is not whole
  void discard();                      // closes and removes the temporary file
  bool isopen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

 private:
  std::string path_, temp_;
  std::FILE* file_ = nullptr;
  int errno_ = 0;  // the first error while writing
};

}  // namespace qz::platform
