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

bool parsescript(const std::string& text, const std::string& name, Script& out,
                 std::string& error) {
  out = Script{};
  long long last = 0;
  bool first = true;  // still before the first key
  std::size_t pos = 0;
  for (int lineno = 1; pos <= text.size(); ++lineno) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string_view line(text.data() + pos, eol - pos);
    const bool lastline = eol >= text.size();
    pos = eol + 1;

    auto fail = [&](const std::string& what) {
      error = name + ":" + std::to_string(lineno) + ": " + what;
      return false;
    };

    std::size_t i = 0;
    while (i < line.size() && blank(line[i])) i++;
    if (i == line.size()) {
      if (lastline) break;
      continue;
    }
    if (line[i] == '#') {
      // "# seed N" before the first key names the seed of the recording.
      if (first && !out.seed) {
        std::string_view rest = line.substr(i + 1);
        while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
        while (!rest.empty() && blank(rest.back())) rest.remove_suffix(1);
        if (rest.substr(0, 5) == "seed ") {
          std::string_view num = rest.substr(5);
          while (!num.empty() && blank(num.front())) num.remove_prefix(1);
          std::uint32_t seed = 0;
          auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), seed);
          if (ec == std::errc() && ptr == num.data() + num.size()) out.seed = seed;
        }
      }
      if (lastline) break;
      continue;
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
    if (j < line.size() && !blank(line[j]))
      return fail("a blank must follow the frame number");
    if (frame < last)
      return fail("frame " + std::to_string(frame) + " comes after frame " +
                  std::to_string(last) + ": frame numbers never decrease");

    // KEY
    while (j < line.size() && blank(line[j])) j++;
    std::size_t k = j;
    while (k < line.size() && !blank(line[k])) k++;
    if (k == j) return fail("no key after frame " + std::to_string(frame));
    std::string word(line.substr(j, k - j));
    while (k < line.size() && blank(line[k])) k++;
    if (k < line.size())
      return fail("unexpected " + quote(line.substr(k)) + " after the key");

    ScriptKey key{frame, afterread, 0, false};
    std::string why;
    if (!parsekey(word, key.code, key.extended, why)) return fail(why);
    out.keys.push_back(key);
    last = frame;
    first = false;
    if (lastline) break;
  }
  return true;
}

void ScriptPlayer::typeone(Keyboard& kb) {
  const ScriptKey& key = keys_[next_++];
  if (key.extended)
    kb.typeextended(key.code);
  else
    kb.type(key.code);
}

void ScriptPlayer::typedue(long long frame, bool afterread, Keyboard& kb) {
  while (next_ < keys_.size()) {
    const ScriptKey& key = keys_[next_];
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
