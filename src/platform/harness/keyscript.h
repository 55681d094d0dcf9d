// Key scripts: a text file of `FRAME KEY` lines that types keys into the game as if from the
// keyboard. `F+ KEY` is a key for a read later in frame F than the frame's own (the pause, the
// death sequence, the menu): the game gets it when it next waits for a key, or when frame F + 1
// begins. Blank lines and lines starting with `#` are comments; a first comment `# seed N`
// names the seed of the run that recorded the script. A UTF-8 byte order mark at the very start
// (which some editors write) is passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/keyboard.h"

namespace qz::platform {

struct ScriptKey {
  long long frame;    // typed when this frame begins ...
  bool afterread;     // ... or, with F+, just after it has read its key
  std::uint8_t code;  // the code, or the scan code of an extended key
  bool extended;
};

// The keys of a script, packed: each takes the step from the frame of the key before and its
// two flags in a variable-length number, then its code. A key never takes more bytes than its
// line did (a line is at least four bytes, "1 a" and its newline; a key two), so the largest
// script allowed fits in less memory than its own text.
class KeyList {
 public:
  void push(const ScriptKey& key);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::size_t bytes() const { return data_.size(); }
  // The key at byte `at`, after the key whose frame was `frame`; moves both on. False at the end.
  bool next(std::size_t& at, long long& frame, ScriptKey& key) const;
  std::vector<ScriptKey> unpacked() const;  // every key, for a look at the whole list

 private:
  std::vector<std::uint8_t> data_;
  std::size_t count_ = 0;
  long long last_ = 0;
};

struct Script {
  KeyList keys;
  std::optional<std::uint32_t> seed;
};

// Reads a script as it comes, a piece at a time, so that its text is never held whole: only the
// line not yet ended is kept. On a fault returns false with `error` as "NAME:LINE: what is
// wrong", and takes nothing more.
class ScriptReader {
 public:
  explicit ScriptReader(std::string name) : name_(std::move(name)) {}
  bool feed(std::string_view bytes, std::string& error);
  // The end of the text: the last line, if it had no newline; then the script.
  bool finish(Script& out, std::string& error);

 private:
  bool line(std::string_view text, std::string& error);
  std::string name_, partial_;
  Script script_;
  long long lineno_ = 0, last_ = 0;
  bool first_ = true;  // still before the first key
  bool failed_ = false;
};

// Parses a whole script; on a fault returns false with `error` as "NAME:LINE: what is wrong".
bool parsescript(std::string_view text, const std::string& name, Script& out,
                 std::string& error);

// One key name as scripts write it ("a", "space", "#27", "up", "f1"...).
bool parsekey(const std::string& word, std::uint8_t& code, bool& extended, std::string& error);
// The name a script writes for a key: parsekey reads it back as the same key.
std::string keyname(std::uint8_t code, bool extended);

// Types a script's keys, in the file's order, as their frames come.
class ScriptPlayer {
 public:
  void load(KeyList keys) {
    keys_ = std::move(keys);
    at_ = 0;
    frame_ = 0;
    have_ = keys_.next(at_, frame_, next_);
  }
  // Frame `frame` begins (afterread false) or has just read its key (afterread true).
  void typedue(long long frame, bool afterread, Keyboard& kb);
  // The game waits for a key: the next one comes at once. Returns whether there was one.
  bool typenext(Keyboard& kb);
  bool done() const { return !have_; }

 private:
  void typeone(Keyboard& kb);
  KeyList keys_;
  std::size_t at_ = 0;    // the byte after the next key
  long long frame_ = 0;   // the next key's frame
  ScriptKey next_{};
  bool have_ = false;     // there is a next key
};

}  // namespace qz::platform
