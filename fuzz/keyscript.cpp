// Any bytes as a key script. The reader either takes them, with frames that never decrease and
// keys it can write back out and read again to the same list, or refuses them with a message
// that names the script and the line.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "platform/harness/keyscript.h"

namespace {

using qz::platform::ScriptKey;

// The name a script writes for a key.
std::string name(const ScriptKey& k) {
  // Candidates only: the codes stay in parsekey, so an extended key that the reader accepts under
  // a name absent here ends in the abort below.
  static const char* const extended[] = {"up", "down", "left", "right", "home", "end", "pgup",
                                         "pgdn", "ins", "del", "f1", "f2", "f3", "f4", "f5",
                                         "f6", "f7", "f8", "f9", "f10"};
  // The numeric form works for codes that have no printable character.
  if (!k.extended) return "#" + std::to_string(k.code);
  for (const char* n : extended) {
    std::uint8_t code = 0;
    bool ext = false;
    std::string error;
    if (qz::platform::parsekey(n, code, ext, error) && ext && code == k.code) return n;
  }
  std::fprintf(stderr, "extended key %d has no name\n", k.code);
  std::abort();
}

// Aborting makes a broken rule count as a crash for the fuzzer, even where assert is compiled out.
void expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "key script reader: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The explicit length keeps zero bytes inside the script.
  const std::string text(reinterpret_cast<const char*>(data), size);
  qz::platform::Script script;
  std::string error;
  if (!qz::platform::parsescript(text, "s.keys", script, error)) {
    expect(error.rfind("s.keys:", 0) == 0, "a refusal does not name the script");
    // The prefix "s.keys:" fills indexes 0 to 6, so the search starts at 7. In "s.keys:12: bad" it
    // finds index 9, and strtol reads 12.
    const std::size_t colon = error.find(':', 7);
    expect(colon != std::string::npos && colon > 7, "a refusal does not name the line");
    const long line = std::strtol(error.c_str() + 7, nullptr, 10);
    expect(line >= 1, "a refusal names no line");
    expect(error.size() > colon + 2, "a refusal does not say what is wrong");
    return 0;
  }
  std::string again = script.seed ? "# seed " + std::to_string(*script.seed) + "\n" : "";
  const auto keys = script.keys.unpacked();
  // Bounds memory by input size; an empty script must pack to zero bytes.
  expect(script.keys.bytes() <= size, "the packed keys take more than their text");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const ScriptKey& k = keys[i];
    expect(k.frame >= 0, "a negative frame");
    // Equal frames are allowed, as several keys may share one.
    expect(i == 0 || k.frame >= keys[i - 1].frame, "frames go back");
    // Code 65 at frame 12 with afterread set becomes "12+ #65".
    again += std::to_string(k.frame) + (k.afterread ? "+ " : " ") + name(k) + "\n";
  }
  qz::platform::Script back;
  expect(qz::platform::parsescript(again, "again", back, error), "its own writing is refused");
  // Compares presence as well as value, so a script without a seed must come back without one.
  expect(back.seed == script.seed, "the seed does not come back");
  const auto backkeys = back.keys.unpacked();
  // Must precede the loop, which indexes both lists by one count.
  expect(backkeys.size() == keys.size(), "keys do not come back");
  for (std::size_t i = 0; i < backkeys.size(); ++i) {
    const ScriptKey &a = keys[i], &b = backkeys[i];
    expect(a.frame == b.frame && a.afterread == b.afterread && a.code == b.code &&
               a.extended == b.extended,
           "a key comes back changed");
  }
  return 0;
}
