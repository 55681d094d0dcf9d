// Output files on Windows, where the build is the libretro core alone: a core writes no trace,
// WAV or key record of its own (its frontend saves what it gives), so none can be opened.
#include "platform/harness/outfile.h"

namespace qz::platform {

bool OutFile::open(const std::string& path, std::string& error) {
  path_ = path;
  error = path + ": the core for Windows writes no files of its own";
  return false;
}

bool OutFile::write(std::string_view) { return false; }
bool OutFile::flush() { return false; }
bool OutFile::writeat(std::uint64_t, std::string_view) { return false; }
int OutFile::fd() { return -1; }
bool OutFile::finish(std::string& error) {
  error = path_ + ": not open";
  return false;
}
bool OutFile::place(std::string& error) { return finish(error); }
void OutFile::discard() {}
void OutFile::closefolder() {}

}  // namespace qz::platform
