#include "platform/harness/keyscript.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string_view>

#include "platform/harness/quote.h"

namespace qz::platform {
namespace {

struct Named {
  std::string_view name;
  std::uint8_t code;
  bool extended;
};

constexpr std::array<Named, 26> names{{
    {"space", ' ', false}, {"hash", '#', false},  {"esc", 27, false},
    {"enter", 13, false},  {"bs", 8, false},      {"tab", 9, false},
    {"up", scan::up, true}, {"down", scan::down, true}, {"left", scan::left, true},
    {"right", scan::right, true}, {"home", scan::home, true}, {"end", scan::end, true},
    {"pgup", scan::pgup, true}, {"pgdn", scan::pgdn, true}, {"ins", scan::ins, true},
    {"del", scan::del, true}, {"f1", 59, true}, {"f2", 60, true}, {"f3", 61, true},
    {"f4", 62, true}, {"f5", 63, true}, {"f6", 64, true}, {"f7", 65, true}, {"f8", 66, true},
    {"f9", 67, true}, {"f10", 68, true},
}};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool parsekey(const std::string& word, std::uint8_t& code, bool& extended, std::string& error) {
  extended = false;
  if (word.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(word[0]);
    if (c > ' ' && c < 127 && c != '#') {
      code = c;
      return true;
    }
    error = quote(word) + " is not a key (write space, hash or #N)";
    return false;
  }
  if (word[0] == '#') {
    int n = 0;
    const char* first = word.data() + 1;
    const char* last = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(first, last, n);
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && ptr == last &&
                                                 (n < 0 || n > 255))) {
      error = "key code " + quote(word.substr(1)) + " is not in 0..255";
      return false;
    }
    if (ec != std::errc() || ptr != last) {
      error = quote(word) + " is not a key code (#0 to #255)";
      return false;
    }
    code = static_cast<std::uint8_t>(n);
    return true;
  }
  const std::string w = lower(word);
  for (const Named& k : names) {
    if (k.name == w) {
      code = k.code;
      extended = k.extended;
      return true;
    }
  }
  error = "unknown key " + quote(word);
  return false;
}

std::string keyname(std::uint8_t code, bool extended) {
  for (const Named& k : names)
    if (k.code == code && k.extended == extended) return std::string(k.name);
  if (!extended && code > ' ' && code < 127 && code != '#') return std::string(1, static_cast<char>(code));
  return "#" + std::to_string(code);
}

void KeyList::push(const ScriptKey& key) {
  // The step, then the flags in its two lowest bits, seven bits a byte, the last byte's top bit
  // clear. Frames never decrease, so the step is never negative.
  std::uint64_t v = (static_cast<std::uint64_t>(key.frame - last_) << 2) |
                    (key.afterread ? 2u : 0u) | (key.extended ? 1u : 0u);
  while (v >= 0x80) {
    data_.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  data_.push_back(static_cast<std::uint8_t>(v));
  data_.push_back(key.code);
  last_ = key.frame;
  ++count_;
}

bool KeyList::next(std::size_t& at, long long& frame, ScriptKey& key) const {
  if (at >= data_.size()) return false;
  std::uint64_t v = 0;
  for (int shift = 0; at < data_.size(); shift += 7) {
    const std::uint8_t b = data_[at++];
    v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) break;
  }
  frame += static_cast<long long>(v >> 2);
  key = {frame, (v & 2) != 0, data_[at++], (v & 1) != 0};
  return true;
}

std::vector<ScriptKey> KeyList::unpacked() const {
  std::vector<ScriptKey> out;
  out.reserve(count_);
  std::size_t at = 0;
  long long frame = 0;
  ScriptKey key{};
  while (next(at, frame, key)) out.push_back(key);
  return out;
}

bool ScriptReader::feed(std::string_view bytes, std::string& error) {
  while (!failed_ && !bytes.empty()) {
    const std::size_t eol = bytes.find('\n');
    if (eol == std::string_view::npos) {
      partial_.append(bytes);
      return true;
    }
    if (partial_.empty()) {
      failed_ = !line(bytes.substr(0, eol), error);
    } else {
      partial_.append(bytes.substr(0, eol));
      failed_ = !line(partial_, error);
      partial_.clear();
    }
    bytes.remove_prefix(eol + 1);
  }
  return !failed_;
}

bool ScriptReader::finish(Script& out, std::string& error) {
  if (!failed_ && !partial_.empty()) failed_ = !line(partial_, error);
  partial_.clear();
  if (failed_) return false;
  out = std::move(script_);
  script_ = Script{};
  return true;
}

bool ScriptReader::line(std::string_view line, std::string& error) {
  ++lineno_;
  auto fail = [&](const std::string& what) {
    error = name_ + ":" + std::to_string(lineno_) + ": " + what;
    return false;
  };
  if (lineno_ == 1 && line.substr(0, 3) == "\xef\xbb\xbf") line.remove_prefix(3);

  std::size_t i = 0;
  while (i < line.size() && blank(line[i])) i++;
  if (i == line.size()) return true;
  if (line[i] == '#') {
    // "# seed N" before the first key names the seed of the recording.
    if (first_ && !script_.seed) {
      std::string_view rest = line.substr(i + 1);
      while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
      while (!rest.empty() && blank(rest.back())) rest.remove_suffix(1);
      if (rest.substr(0, 5) == "seed ") {
        std::string_view num = rest.substr(5);
        while (!num.empty() && blank(num.front())) num.remove_prefix(1);
        std::uint32_t seed = 0;
        auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), seed);
        if (ec == std::errc() && ptr == num.data() + num.size()) script_.seed = seed;
      }
    }
    return true;
  }

  // FRAME
  std::size_t j = i;
  while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) j++;
  if (j == i)
    return fail("a line must start with a frame number, not " +
                quote(line.substr(i, line.find_first_of(" \t\r", i) - i)));
  long long frame = 0;
  auto [ptr, ec] = std::from_chars(line.data() + i, line.data() + j, frame);
  (void)ptr;
  if (ec != std::errc() || frame > (1LL << 53)) return fail("frame number too large");
  bool afterread = false;
  if (j < line.size() && line[j] == '+') {
    afterread = true;
    j++;
  }
  if (j < line.size() && !blank(line[j])) return fail("a blank must follow the frame number");
  if (frame < last_)
    return fail("frame " + std::to_string(frame) + " comes after frame " +
                std::to_string(last_) + ": frame numbers never decrease");

  // KEY
  while (j < line.size() && blank(line[j])) j++;
  std::size_t k = j;
  while (k < line.size() && !blank(line[k])) k++;
  if (k == j) return fail("no key after frame " + std::to_string(frame));
  std::string word(line.substr(j, k - j));
  while (k < line.size() && blank(line[k])) k++;
  if (k < line.size()) return fail("unexpected " + quote(line.substr(k)) + " after the key");

  ScriptKey key{frame, afterread, 0, false};
  std::string why;
  if (!parsekey(word, key.code, key.extended, why)) return fail(why);
  script_.keys.push(key);
  last_ = frame;
  first_ = false;
  return true;
}

bool parsescript(std::string_view text, const std::string& name, Script& out,
                 std::string& error) {
  out = Script{};
  ScriptReader reader(name);
  return reader.feed(text, error) && reader.finish(out, error);
}

void ScriptPlayer::typeone(Keyboard& kb) {
  const ScriptKey key = next_;
  have_ = keys_.next(at_, frame_, next_);
  if (key.extended)
    kb.typeextended(key.code);
  else
    kb.type(key.code);
}

void ScriptPlayer::typedue(long long frame, bool afterread, Keyboard& kb) {
  while (have_) {
    const ScriptKey& key = next_;
    const bool due = key.frame < frame || (key.frame == frame && (afterread || !key.afterread));
    if (!due) break;  // keys go in the file's order: nothing overtakes a key not yet due
    typeone(kb);
  }
}

bool ScriptPlayer::typenext(Keyboard& kb) {
  if (done()) return false;
  typeone(kb);
  return true;
}

}  // namespace qz::platform
