/*
 * Turns the command line into an Options, with one table of rules driving both the parsing and the
 * help text. Each word is matched to a rule, its value is taken from after the = or from the next
 * word, checked against the rule's kind and range, and only then stored in a field. Parsing stops
 * at the first mistake with a message for the user. Options that clash with --headless are looked
 * for after the last word, so their order does not matter.
 */
#include "platform/harness/options.h"

#include <charconv>
#include <set>
#include <string_view>

#include "platform/harness/quote.h"

namespace qz::platform {
namespace {

// Decides whether an option takes a value and how it is checked: a flag refuses one, a text must
// not be empty, a number must lie within the rule's range.
enum class Kind { flag, text, number };

struct Rule {
  std::string_view name;
  Kind kind;
  // Both ends are allowed, and both appear in the message for a number outside them.
  long long lo, hi;          // for numbers
  std::string_view help;
  std::string_view arg;      // shown in the help
  bool window = false;       // only the window has a use for it
};

// A new option needs a line here and one in store(): with only this line it would be accepted and
// listed in the help but set nothing. The lower bounds of --frames and --scale are 1 because 0 in
// those fields means "no end" and "the largest that fits".
constexpr Rule rules[] = {
    {"--headless", Kind::flag, 0, 0, "no window and no sound; a virtual clock", ""},
    {"--seed", Kind::number, 0, 4294967295LL, "seed the random numbers with N, not the clock",
     "N"},
    {"--keys", Kind::text, 0, 0, "type the keys of a key script", "FILE"},
    {"--frames", Kind::number, 1, 1'000'000'000'000'000LL, "end the run when frame N has ended",
     "N"},
    {"--trace", Kind::text, 0, 0, "write a JSON line for every frame", "FILE"},
    {"--screenshot", Kind::text, 0, 0, "write the screen as a PNG at the end", "FILE"},
    {"--wav", Kind::text, 0, 0, "write what the speaker played as a WAV at the end", "FILE"},
    {"--console", Kind::text, 0, 0, "write the text console (30 lines) at the end", "FILE"},
    {"--frame-ms", Kind::number, 0, 60'000,
     "a frame's drawing time in ms (66); every wait adds to it", "N"},
    {"--record", Kind::text, 0, 0, "write the keys read as a key script that replays the game",
     "FILE"},
    {"--scale", Kind::number, 1, 16, "show each pixel N x N (default: the largest that fits)",
     "N", true},
    {"--fullscreen", Kind::flag, 0, 0, "start in full screen (Alt+Enter switches)", "", true},
    {"--volume", Kind::number, 0, 100, "the speaker's loudness in percent (100)", "N", true},
    {"--help", Kind::flag, 0, 0, "show this help", ""},
    {"--version", Kind::flag, 0, 0, "show the version", ""},
};

// The narrowing casts lose nothing, because parseoptions has checked n against the rule first:
// --seed stops at 4294967295, the largest 32-bit value.
void store(Options& o, std::string_view name, const std::string& text, long long n) {
  if (name == "--headless") o.headless = true;
  if (name == "--seed") o.seed = static_cast<std::uint32_t>(n);
  if (name == "--keys") o.keys = text;
  if (name == "--frames") o.frames = n;
  if (name == "--trace") o.trace = text;
  if (name == "--screenshot") o.screenshot = text;
  if (name == "--wav") o.wav = text;
  if (name == "--console") o.console = text;
  if (name == "--frame-ms") o.framems = n;
  if (name == "--record") o.record = text;
  if (name == "--scale") o.scale = static_cast<int>(n);
  if (name == "--fullscreen") o.fullscreen = true;
  if (name == "--volume") o.volume = static_cast<int>(n);
  if (name == "--help") o.help = true;
  if (name == "--version") o.version = true;
}

}  // namespace

// On false, `out` may already hold the options that came before the mistake.
bool parseoptions(int argc, char** argv, Options& out, std::string& error) {
  out = Options{};
  // Holds views of the names in the static table, not of the words, which are gone after each turn
  // of the loop.
  std::set<std::string_view> given;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    std::string_view name = word;
    std::optional<std::string> inlinevalue;
    if (auto eq = word.find('='); word.rfind("--", 0) == 0 && eq != std::string::npos) {
      // --seed=7 becomes the name --seed and the value 7. Only the first = splits, so --trace=a=b
      // names the file a=b.
      name = std::string_view(word).substr(0, eq);
      inlinevalue = word.substr(eq + 1);
    }
    // Done before the lookup, so -h and --help count as the same option and giving both is refused
    // as a repeat.
    if (name == "-h") name = "--help";
    const Rule* rule = nullptr;
    for (const Rule& s : rules)
      if (s.name == name) rule = &s;
    if (!rule) {
      error = word.rfind("-", 0) == 0 ? "unknown option " + quote(name) + " (see --help)"
                                      : "unexpected argument " + quote(word) + " (see --help)";
      return false;
    }
    const std::string opt(rule->name);
    if (!given.insert(rule->name).second) {
      error = opt + " is given twice";
      return false;
    }
    if (rule->kind == Kind::flag) {
      if (inlinevalue) {
        error = opt + " takes no value";
        return false;
      }
      store(out, rule->name, "", 0);
      continue;
    }
    std::string value;
    // A value after = is taken as it stands, even one that starts with a dash; an empty one is
    // refused further down.
    if (inlinevalue) {
      value = *inlinevalue;
    } else if (i + 1 < argc) {
      // The next word is the value, unless it is an option: a file really named so is given
      // as --trace=./--x. A lone "-" is a value (standard output), and so is a negative number
      // (which the range then refuses).
      const std::string next = argv[i + 1];
      const bool option = rule->kind == Kind::text ? next.size() > 1 && next[0] == '-'
                                                   : next.rfind("--", 0) == 0;
      if (option) {
        // The word is cut at its = for the message: --keys --seed=5 complains of the option
        // '--seed'.
        error = opt + (rule->kind == Kind::text ? " needs a file name" : " needs a number") +
                ", not the option " + quote(next.substr(0, next.find('=')));
        return false;
      }
      value = next;
      ++i;
    } else {
      error = opt + " needs a value: " + opt + " " + std::string(rule->arg);
      return false;
    }
    long long n = 0;
    if (rule->kind == Kind::number) {
      // The whole value must be used up: 12x stops at the x and is refused, as are a leading plus
      // or space and a number too large for long long.
      auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (value.empty() || ec != std::errc() || ptr != value.data() + value.size() ||
          n < rule->lo || n > rule->hi) {
        error = opt + ": " + quote(value) + " is not a whole number from " +
                std::to_string(rule->lo) + " to " + std::to_string(rule->hi);
        return false;
      }
    } else if (value.empty()) {
      error = opt + " needs a file name";
      return false;
    }
    store(out, rule->name, value, n);
  }
  // What would do nothing is refused rather than silently ignored.
  if (out.headless) {
    for (const Rule& r : rules) {
      // Asks what was given, not what the fields hold: --volume 100 equals the default, yet is
      // still refused with --headless.
      if (r.window && given.count(r.name)) {
        error = std::string(r.name) + " is for the window and does nothing with --headless";
        return false;
      }
    }
  }
  return true;
}

std::string usage() {
  std::string s = "usage: quazzles [options]\n\noptions:\n";
  for (const Rule& o : rules) {
    std::string left = "  " + std::string(o.name);
    if (!o.arg.empty()) left += " " + std::string(o.arg);
    // Lines up the help texts in one column: "  --seed N" has 10 characters and gets 12 spaces. A
    // left part of 22 or more would run straight into its help text.
    if (left.size() < 22) left.resize(22, ' ');
    s += left + std::string(o.help) + "\n";
  }
  s += "\nEvery option with a value also takes the form --option=value (--trace=./-x for\n"
       "a file whose name starts with -), and each option is given at most once. A FILE\n"
       "of - is the standard output (for --keys, the standard input). A key script may\n"
       "be at most 64 MiB.\n";
  s += "In the window Alt+Enter switches to full screen and back, and PrintScreen\n"
       "saves the screen as quazzles-NNN.png in the current folder.\n"
       "\n"
       "A game controller types the keys of the game: A fire, B thrust, X reverse,\n"
       "Y hyperspace; the d-pad, the shoulder buttons and the left stick turn;\n"
       "Start is p (play, pause), Back is Escape. A redefined key follows.\n"
       "\n"
       "The keys of the game, key scripts and the trace are described in quazzles(6).\n";
  return s;
}

}  // namespace qz::platform
