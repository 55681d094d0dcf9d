// Key scripts: a text file of `FRAME KEY` lines that types keys into the game as if from the
// keyboard. `F+ KEY` is a key for a read later in frame F than the frame's own (the pause, the
// death sequence, the menu): the game gets it when it next waits for a key, or when frame F + 1
// begins. Blank lines and
// lines starting with `#` are comments; a first comment `# seed N` names the seed of the run
// that recorded the script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/keyboard.h"

namespace qz::platform {

struct ScriptKey {
  long long frame;    // typed when this frame begins ...
  bool afterread;     // ... or, with F+, just after it has read its key
  std::uint8_t code;  // the code, or the scan code of an extended key
  bool extended;
};

struct Script {
  std::vector<ScriptKey> keys;
  std::optional<std::uint32_t> seed;
};

// Parses a script; on a fault returns false with `error` as "NAME:LINE: what is wrong".
bool parsescript(const std::string& text, const std::string& name, Script& out,
                 std::string& error);

// One key name as scripts write it ("a", "space", "#27", "up", "f1"...).
bool parsekey(const std::string& word, std::uint8_t& code, bool& extended, std::string& error);
// The name a script writes for a key: parsekey reads it back as the same key.
std::string keyname(std::uint8_t code, bool extended);

// Types a script's keys, in the file's order, as their frames come.
class ScriptPlayer {
 public:
  void load(std::vector<ScriptKey> keys) {
    keys_ = std::move(keys);
    next_ = 0;
  }
  // Frame `frame` begins (afterread false) or has just read its key (afterread true).
  void typedue(long long frame, bool afterread, Keyboard& kb);
  // The game waits for a key: the next one comes at once. Returns whether there was one.
  bool typenext(Keyboard& kb);
  bool done() const { return next_ >= keys_.size(); }

 private:
  void typeone(Keyboard& kb);
  std::vector<ScriptKey> keys_;
  std::size_t next_ = 0;
};

}  // namespace qz::platform
