#include "platform/harness/recorder.h"

#include <cstring>

#include "platform/harness/ending.h"
#include "platform/harness/keyscript.h"
#include "platform/harness/quote.h"

namespace qz::platform {

bool Recorder::open(const std::string& path, std::uint32_t seed, std::string& error) {
  told_ = false;
  if (!out_.open(path, error)) return false;
  const std::string head = "# seed " + std::to_string(seed) +
                           "\n# the keys as the game read them: FRAME KEY in the frame's own read,"
                           " FRAME+ KEY later in that frame\n";
  out_.write(head);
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
  if (thrownaway || !out_.isopen() || out_.failed()) return;
  const std::string line =
      std::to_string(frame_) + (afterread_ ? "+ " : " ") + keyname(code, extendedzero) + "\n";
  // Written at once, so that a full disk is known as it happens, not only when the game ends.
  if ((!out_.write(line) || !out_.flush()) && stopsignal() == 0) {
    say(out_.path() + ": cannot write: " + std::strerror(out_.error()) +
        "; the game goes on unrecorded");
    told_ = true;
  }
}

bool Recorder::close(std::string& error) {
  if (!out_.isopen()) return true;
  if (out_.finish(error)) return true;
  if (told_) error.clear();
  return false;
}

}  // namespace qz::platform
