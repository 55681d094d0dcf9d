// The trace: one JSON line for each pass of the frame loop, with the frame number, the clock,
// every variable of the game, the speaker's changes and the texts drawn since the line before.
#pragma once

#include <chrono>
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
  // The game is about to wait `span` on its clock: a trace to a pipe, a FIFO or a device has
  // its lines written out if the wait is long or the last were written out a while ago, so
  // that its reader has them at least once a second while the run goes on.
  void beforewait(Micros span);
  // Writes out the last lines and closes the file, not yet in place (see OutFile::finish).
  bool finish(std::string& error);
  OutFile& file() { return out_; }

 private:
  void flush();
  void writeout();  // the lines so far, through to the file
  void reserve(std::size_t room);  // room for the next line, flushing what is there if need be
  OutFile out_;
  std::unique_ptr<char[]> buf_;
  std::size_t cap_ = 0, len_ = 0;
  std::size_t tonesdone_ = 0, textsdone_ = 0;
  bool stream_ = false;   // to a pipe, a FIFO or a device: written out as the run goes
  bool pending_ = false;  // lines not yet written out
  std::chrono::steady_clock::time_point out_at_;  // when they last were
};

}  // namespace qz::platform
