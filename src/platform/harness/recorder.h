// Recording: the keys the game reads, written as a key script that plays the same game again.
// A key read by the frame's own read (step 13) is written `FRAME KEY`, and is typed when that
// frame begins; one read later in the frame (by the pause, the death sequence or the menu) is
// written `FRAME+ KEY`, and is given to the game when it next waits for a key. Keys that the
// game throws away unread (`while (kbhit()) getch();` after the frame's read) are not written:
// on replay there is simply nothing to throw away.
#pragma once

#include <cstdint>
#include <string>

#include "platform/harness/outfile.h"

namespace qz::platform {

class Recorder {
 public:
  Recorder() = default;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Starts the file with the seed of the run; false with a reason naming the file. It is written
  // as every output is (see OutFile): under its name only when the run has ended well.
  bool open(const std::string& path, std::uint32_t seed, std::string& error);

  void framebegun(long long frame) {
    frame_ = frame;
    afterread_ = false;
  }
  void keyread() { afterread_ = true; }
  void polled(bool waiting) { polled_ = waiting; }
  // A read from the keyboard buffer: the entry's code (an extended key's scan code) and whether
  // this read gives the 0 that an extended key begins with.
  void read(std::uint8_t code, bool extendedzero);

  // Closes the file, not yet in place (see OutFile::finish); false with a reason when any of it
  // could not be written (the reason is empty when it was told as it happened).
  bool close(std::string& error);
  OutFile& file() { return out_; }
  // Drops what was written: the run never started, or was stopped. The old file stays.
  void discard() { out_.discard(); }

 private:
  OutFile out_;
  bool told_ = false;  // a write has failed, and it was said at once
  long long frame_ = 0;
  bool afterread_ = true;  // before the first frame the menu reads: frame 0, after its read
  bool polled_ = false;    // kbhit has just said that a key is waiting
  bool tail_ = false;      // the next read is the scan code of an extended key
};

}  // namespace qz::platform
