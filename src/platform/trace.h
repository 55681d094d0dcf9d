// The trace: one JSON line for each pass of the frame loop, with the frame number, the clock,
// every variable of the game, the speaker's changes and the texts drawn since the line before.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/outfile.h"
#include "platform/speaker.h"

namespace qz::platform {

class TraceWriter {
 public:
  bool open(const std::string& path, std::string& error);
  // Writes the line of a pass that has just ended.
  void writeframe(long long frame, Micros t, const Speaker& speaker,
                  const std::vector<std::string>& texts);
  bool commit(std::string& error);

 private:
  void flush();
  OutFile out_;
  std::string buf_;
  std::size_t tonesdone_ = 0, textsdone_ = 0;
};

}  // namespace qz::platform
