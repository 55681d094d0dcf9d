#include "support/drives.h"

#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

namespace qz::test {

const std::vector<Drive>& drives() {
  static const std::vector<Drive> all = {
      // The menu waits, then a game from the keyboard and from both pads: fire, thrust, reverse,
      // warp, the d-pad, the shoulders and the stick turning, Start pausing and going on, Select
      // ending the game; a picture taken while it plays.
      {"a_game_from_the_keyboard_and_both_pads",
       "30 key p\n40 key space\n44 key .\n48 key space\n60 pad 0 a down\n90 pad 0 a up\n"
       "100 pad 0 b down\n130 pad 0 b up\n140 pad 1 right down\n170 pad 1 right up\n"
       "180 pad 1 a down\n200 pad 1 a up\n210 pad 0 x down\n215 pad 0 x up\n"
       "230 stick 0 -32000\n260 stick 0 0\n270 pad 0 l down\n290 pad 0 l up\n300 shot STATE-mid.png\n"
       "320 pad 0 start down\n325 pad 0 start up\n400 pad 0 start down\n405 pad 0 start up\n"
       "420 pad 0 y down\n425 pad 0 y up\n440 key a\n460 key space\n600 pad 0 select down\n"
       "605 pad 0 select up\n",
       1200},
      // Every screen of the menu from the keyboard: the instructions, six keys defined anew, the
      // speed typed with a digit taken back; a game on the new keys; "q" asks the frontend to
      // close the core.
      {"the_menus_from_the_keyboard_and_quit",
       "10 key i\n20 key space\n30 key space\n40 key d\n42 key j\n44 key l\n46 key k\n48 key n\n"
       "50 key h\n52 key f\n60 key c\n62 key 2\n64 key 7\n66 key backspace\n68 key 5\n70 key enter\n"
       "80 key m\n90 key p\n100 down k\n160 up k\n170 key f\n180 key j\n190 key f\n400 key esc\n"
       "700 key q\n",
       1000},
      // A state saved in the middle of a game, the pause's key wait after it; loaded by a fresh
      // core, the same state goes on the same way on every machine.
      {"a_state_saved_in_a_game_and_loaded_afresh",
       "1 key p\n5 key space\n9 key .\n12 key space\n20 key a\n30 key space\n100 pad 0 b down\n"
       "110 pad 0 b up\n130 key p\n140 save STATE.state\n150 key p\n200 key space\n",
       300, "1 load here.state\n10 key space\n20 key ,\n40 key space\n", 300},
  };
  return all;
}

std::vector<std::string> driveoutputs(const Drive& d) {
  std::vector<std::string> outputs = {".png", ".s16", ".runs", ".log"};
  const std::string script = d.script;
  if (script.find("shot STATE-mid.png") != std::string::npos) outputs.push_back("-mid.png");
  if (script.find("save STATE.state") != std::string::npos) outputs.push_back(".state");
  return outputs;
}

Shell drive(const Scratch& s, const std::string& frontend, const std::string& core,
            const std::string& tag, const std::string& script, int runs) {
  std::string text = script;
  for (std::size_t at; (at = text.find("STATE")) != std::string::npos;) text.replace(at, 5, tag);
  const std::string file = s.write(tag + ".drive", text);
  return sh("cd " + quoted(s.path("")) + " && " + frontend + " --var quazzles_seed=5 " +
            quoted(core) + " " + quoted(file) + " " + std::to_string(runs) + " " + tag);
}

std::string firstdifference(const std::string& a, const std::string& b, bool lines) {
  const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  const auto offset = at.first - a.begin();
  if (!lines) return "first different byte at " + std::to_string(offset);
  const auto line = std::count(a.begin(), at.first, '\n') + 1;
  const auto start = a.rfind('\n', offset) == std::string::npos ? 0 : a.rfind('\n', offset) + 1;
  return "first different line " + std::to_string(line) + ":\n  here:  " +
         a.substr(start, a.find('\n', start) - start).substr(0, 400) + "\n  there: " +
         b.substr(start, b.find('\n', start) - start).substr(0, 400);
}

std::string untimed(const std::string& log) {
  return std::regex_replace(log, std::regex(R"( in [0-9.]+ ms)"), " in some ms");
}

void expectsame(const Scratch& s, const std::string& there, const std::vector<std::string>& outputs) {
  for (const std::string& name : outputs) {
    std::string a = readfile(s.path("here" + name));
    std::string b = readfile(s.path("there" + name));
    if (name.ends_with(".log")) {
      a = untimed(a);
      b = untimed(b);
    }
    ASSERT_FALSE(a.empty()) << name;
    const bool lines = name.ends_with(".jsonl") || name.ends_with(".runs") || name.ends_with(".log");
    EXPECT_TRUE(a == b) << name << ": " << a.size() << " bytes here, " << b.size() << " on "
                        << there << "; " << firstdifference(a, b, lines);
  }
}

}  // namespace qz::test
