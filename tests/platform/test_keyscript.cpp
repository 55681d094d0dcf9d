#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/harness/keyscript.h"

namespace {

using qz::platform::Keyboard;
using qz::platform::Script;
using qz::platform::ScriptPlayer;

struct KeyCase {
  const char* word;
  int code;
  bool extended;
};

TEST(KeyScript, KeyNames) {
  const KeyCase cases[] = {
      {"a", 'a', false},  {"A", 'A', false},  {",", ',', false},  {"~", '~', false},
      {"space", 32, false}, {"hash", 35, false}, {"esc", 27, false}, {"enter", 13, false},
      {"bs", 8, false},   {"tab", 9, false},  {"#0", 0, false},   {"#255", 255, false},
      {"#112", 'p', false}, {"up", 72, true},  {"down", 80, true}, {"left", 75, true},
      {"right", 77, true}, {"home", 71, true}, {"end", 79, true},  {"pgup", 73, true},
      {"pgdn", 81, true}, {"ins", 82, true},  {"del", 83, true},  {"f1", 59, true},
      {"f10", 68, true},  {"F5", 63, true},   {"Esc", 27, false},
  };
  for (const auto& c : cases) {
    std::uint8_t code = 0;
    bool extended = false;
    std::string error;
    ASSERT_TRUE(qz::platform::parsekey(c.word, code, extended, error)) << c.word << ": " << error;
    EXPECT_EQ(code, c.code) << c.word;
    EXPECT_EQ(extended, c.extended) << c.word;
  }
}

TEST(KeyScript, ParsesFramesPlusFormsAndComments) {
  const std::string text =
      "# seed 42\n"
      "\n"
      "   # an indented comment\n"
      "1 p\r\n"
      "  3\tspace  \n"
      "3+ s\n"
      "4 up\n"
      "4 #27";  // no newline at the end
  Script s;
  std::string error;
  ASSERT_TRUE(qz::platform::parsescript(text, "k.txt", s, error)) << error;
  ASSERT_EQ(s.keys.size(), 5u);
  EXPECT_EQ(s.seed, 42u);
  const long long frames[] = {1, 3, 3, 4, 4};
  const bool after[] = {false, false, true, false, false};
  const int codes[] = {'p', ' ', 's', 72, 27};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s.keys[i].frame, frames[i]) << i;
    EXPECT_EQ(s.keys[i].afterread, after[i]) << i;
    EXPECT_EQ(s.keys[i].code, codes[i]) << i;
  }
  EXPECT_TRUE(s.keys[3].extended);
}

struct BadCase {
  const char* text;
  const char* where;  // the file and line the message must start with
  const char* says;   // and a word of what is wrong
};

TEST(KeyScript, ErrorsNameTheLine) {
  const BadCase cases[] = {
      {"1 a\nx b\n", "k.txt:2: ", "frame number"},
      {"1 a\n\n# c\n5\n", "k.txt:4: ", "no key"},
      {"5 a\n4 b\n", "k.txt:2: ", "never decrease"},
      {"5+ a\n4 b\n", "k.txt:2: ", "never decrease"},
      {"1 a\n2 spacebar\n", "k.txt:2: ", "unknown key"},
      {"1 #256\n", "k.txt:1: ", "0..255"},
      {"1 #-1\n", "k.txt:1: ", "0..255"},
      {"1 #\n", "k.txt:1: ", "hash"},
      {"1 a b\n", "k.txt:1: ", "after the key"},
      {"1a\n", "k.txt:1: ", "blank"},
      {"1 a\n2 é\n", "k.txt:2: ", "key"},
      {"99999999999999999999 a\n", "k.txt:1: ", "too large"},
  };
  for (const auto& c : cases) {
    Script s;
    std::string error;
    EXPECT_FALSE(qz::platform::parsescript(c.text, "k.txt", s, error)) << c.text;
    EXPECT_EQ(error.rfind(c.where, 0), 0u) << c.text << " -> " << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// What a line holds is quoted with its control characters and bytes above 126 escaped, and cut
// short: a script never writes raw bytes, nor a message as long as itself, to the terminal.
TEST(KeyScript, ErrorsQuoteTheLineEscapedAndCut) {
  const std::string longline = "1 " + std::string(100'000, 'a') + "\n";
  const struct {
    std::string text, shows;
  } cases[] = {
      {"1 \x1b[31mred\n", "'\\x1b[31mred'"},
      {"\x9b\xff 1\n", "'\\x9b\\xff'"},
      {longline, "'" + std::string(60, 'a') + "...'"},
  };
  for (const auto& c : cases) {
    Script s;
    std::string error;
    EXPECT_FALSE(qz::platform::parsescript(c.text, "k.txt", s, error));
    EXPECT_NE(error.find(c.shows), std::string::npos) << error;
    EXPECT_LT(error.size(), 120u) << error;
    for (unsigned char ch : error) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << error;
  }
}

// Which keys are in the buffer after each point of the frame loop.
TEST(KeyScript, KeysComeWhenTheirFrameBeginsOrAfterItsRead) {
  Script s;
  std::string error;
  ASSERT_TRUE(qz::platform::parsescript("2 a\n3 b\n3+ c\n3 d\n5 e\n5 f\n", "k", s, error))
      << error;
  ScriptPlayer player;
  player.load(s.keys);
  Keyboard kb;
  auto drain = [&] {
    std::string got;
    while (kb.waiting()) got += static_cast<char>(kb.get());
    return got;
  };
  struct Step {
    long long frame;
    bool afterread;
    const char* typed;
  };
  const Step steps[] = {
      {1, false, ""}, {1, true, ""},  {2, false, "a"}, {2, true, ""},
      {3, false, "b"},  // c waits for the read, and d may not overtake it
      {3, true, "cd"},  {5, false, "ef"},
  };
  for (const auto& st : steps) {
    player.typedue(st.frame, st.afterread, kb);
    EXPECT_EQ(drain(), st.typed) << st.frame << (st.afterread ? "+" : "");
  }
  EXPECT_TRUE(player.done());
}

TEST(KeyScript, WaitingForAKeyTypesTheNextAtOnce) {
  Script s;
  std::string error;
  ASSERT_TRUE(qz::platform::parsescript("100 x\n200 up\n", "k", s, error)) << error;
  ScriptPlayer player;
  player.load(s.keys);
  Keyboard kb;
  ASSERT_TRUE(player.typenext(kb));
  EXPECT_EQ(kb.get(), 'x');
  ASSERT_TRUE(player.typenext(kb));
  EXPECT_EQ(kb.get(), 0);
  EXPECT_EQ(kb.get(), 72);
  EXPECT_FALSE(kb.waiting());
  EXPECT_FALSE(player.typenext(kb));
}

}  // namespace
