// The trace: one JSON line for each pass of the frame loop, with the frame number, the clock,
// every variable of the game, the speaker's changes and the texts drawn since the line before.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/harness/outfile.h"
#include "platform/core/speaker.h"

namespace qz::platform {

class TraceWriter {
 public:
  bool open(const std::string& path, std::string& error);
  // Writes the line of a pass that has just ended; texts[0] is the textsfirst-th string drawn.
  void writeframe(long long frame, Micros t, const Speaker& speaker,
                  const std::vector<std::string>& texts, std::size_t textsfirst = 0);
  // Writes out the last lines and closes the file, not yet in place (see OutFile::finish).
  bool finish(std::string& error);
  OutFile& file() { return out_; }

 private:
  void flush();
  void reserve(std::size_t room);  // room for the next line, flushing what is there if need be
  OutFile out_;
  std::unique_ptr<char[]> buf_;
  std::size_t cap_ = 0, len_ = 0;
  std::size_t tonesdone_ = 0, textsdone_ = 0;
};

}  // namespace qz::platform
