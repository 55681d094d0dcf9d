#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/harness/keyscript.h"
#include "platform/harness/quote.h"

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
  const auto keys = s.keys.unpacked();
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(s.seed, 42u);
  const long long frames[] = {1, 3, 3, 4, 4};
  const bool after[] = {false, false, true, false, false};
  const int codes[] = {'p', ' ', 's', 72, 27};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(keys[i].frame, frames[i]) << i;
    EXPECT_EQ(keys[i].afterread, after[i]) << i;
    EXPECT_EQ(keys[i].code, codes[i]) << i;
  }
  EXPECT_TRUE(keys[3].extended);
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

// What some editors put first: passed over at the start of the file, and nowhere else.
TEST(KeyScript, AByteOrderMarkIsPassedOverAtTheStartAlone) {
  const std::string bom = "\xef\xbb\xbf";
  const struct {
    std::string text;
    bool ok;
    std::size_t keys;
    std::optional<std::uint32_t> seed;
  } cases[] = {
      {bom + "# seed 5\n1 p\n", true, 1, 5},
      {bom + "1 p", true, 1, std::nullopt},
      {bom, true, 0, std::nullopt},
      {bom + "\r\n", true, 0, std::nullopt},
      {"1 p\n" + bom + "2 q\n", false, 0, std::nullopt},  // not the start: line 2 is wrong
      {bom + bom + "1 p\n", false, 0, std::nullopt},
      {"\xef\xbb" "1 p\n", false, 0, std::nullopt},        // part of one
  };
  for (const auto& c : cases) {
    Script s;
    std::string error;
    EXPECT_EQ(qz::platform::parsescript(c.text, "k", s, error), c.ok) << c.text << ": " << error;
    if (c.ok) {
      EXPECT_EQ(s.keys.size(), c.keys) << c.text;
      EXPECT_EQ(s.seed, c.seed) << c.text;
    } else {
      EXPECT_EQ(error.rfind(c.text.rfind("1 p\n", 0) == 0 ? "k:2: " : "k:1: ", 0), 0u) << error;
    }
  }
}

// A script read a piece at a time, the pieces cut anywhere (inside a line, a key's name, the
// byte order mark, a CR LF), gives the keys and the faults of the whole text.
TEST(KeyScript, ReadInPiecesAsWhole) {
  const std::string texts[] = {
      "\xef\xbb\xbf# seed 9\r\n0+ enter\r\n12 space\r\n12+ f10\r\n9007199254740992 #255",
      "1 a\n2 b\n\n# x\n3 c d\n4 e\n",
  };
  for (const auto& text : texts) {
    Script whole;
    std::string wholeerror;
    const bool ok = qz::platform::parsescript(text, "k", whole, wholeerror);
    for (std::size_t piece = 1; piece <= 7; ++piece) {
      qz::platform::ScriptReader reader("k");
      std::string error;
      bool fed = true;
      for (std::size_t at = 0; fed && at < text.size(); at += piece)
        fed = reader.feed(std::string_view(text).substr(at, piece), error);
      Script s;
      ASSERT_EQ(fed && reader.finish(s, error), ok) << piece << ": " << error;
      if (!ok) {
        EXPECT_EQ(error, wholeerror) << piece;
        continue;
      }
      EXPECT_EQ(s.seed, whole.seed);
      const auto a = s.keys.unpacked(), b = whole.keys.unpacked();
      ASSERT_EQ(a.size(), b.size()) << piece;
      for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(a[i].frame == b[i].frame && a[i].afterread == b[i].afterread &&
                    a[i].code == b[i].code && a[i].extended == b[i].extended)
            << piece << " key " << i;
    }
  }
}

// Packed, the keys come back as they were, the largest frame steps too, and never take more
// bytes than the lines they came from: the shortest lines are the worst case.
TEST(KeyScript, PackedKeysComeBackAndTakeLessThanTheirText) {
  const std::string lines[] = {"1 a\n", "1+ a\n", "0 up\n", "9 #0\n"};
  for (const auto& line : lines) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += line;
    Script s;
    std::string error;
    ASSERT_TRUE(qz::platform::parsescript(text, "k", s, error)) << error;
    EXPECT_EQ(s.keys.size(), 1000u);
    EXPECT_LE(s.keys.bytes(), text.size() / 2) << line;
  }
  std::string text;
  const long long frames[] = {0, 31, 32, 99, 100, 16383, 1LL << 40, 1LL << 53};
  for (long long f : frames) text += std::to_string(f) + "+ #200\n" + std::to_string(f) + " f1\n";
  Script s;
  std::string error;
  ASSERT_TRUE(qz::platform::parsescript(text, "k", s, error)) << error;
  EXPECT_LE(s.keys.bytes(), text.size());
  const auto keys = s.keys.unpacked();
  ASSERT_EQ(keys.size(), 2 * std::size(frames));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].frame, frames[i / 2]) << i;
    EXPECT_EQ(keys[i].afterread, i % 2 == 0) << i;
    EXPECT_EQ(keys[i].extended, i % 2 == 1) << i;
    EXPECT_EQ(keys[i].code, i % 2 ? 59 : 200) << i;
  }
}

// A line of the program's own keeps the letters of a file's name that UTF-8 spells, and
// escapes the rest: a C1 control (the 8-bit CSI) spelt in UTF-8, a byte of no character, an
// overlong form, a surrogate, a sequence cut short, past U+10FFFF.
TEST(KeyScript, MessagesEscapeControlsAndWhatIsNotUtf8) {
  const struct {
    std::string text, shows;
  } cases[] = {
      {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80"},
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},
      {"\xc2\x85\xc2\xa0", "\\xc2\\x85\xc2\xa0"},  // NEL is a control, NBSP is not
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"\xff\x80", "\\xff\\x80"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xe2\x82", "\\xe2\\x82"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(qz::platform::escaped(c.text, false), c.shows) << c.shows;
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
