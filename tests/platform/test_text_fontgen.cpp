// The font generator run on small fonts of its own: records that go on over several lines,
// bearings that leave a glyph no width, console fonts of both PSF kinds looked up through
// their Unicode tables, and the files it refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using qz::test::Scratch;

std::string fontgen() {
  const std::string bin = QZ_BINARY;
  return bin.substr(0, bin.rfind('/') + 1) + "fontgen";
}

std::string record(int n, const std::string& data) {
  char head[16];
  std::snprintf(head, sizeof head, "%5d%3d", n, static_cast<int>(data.size() / 2));
  return head + data;
}

// 95 glyphs: every one a single bar, except 'A' (split over two lines) and a 'J' whose two
// bearings are the same.
std::string strokes(int count = 95) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    const int c = 32 + i;
    if (c == ' ') out += record(3199, "JZ") + "\n";
    else if (c == 'A') out += record(3001, "JZRFR[ RKQYQ").substr(0, 14) + "\n" + " RKQYQ\n";
    else if (c == 'J') out += record(3010, "JJLFXF") + "\n";
    else out += record(3000 + i, "LXRFR[") + "\n";
  }
  return out;
}

std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(unsigned v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// 256 glyphs, glyph g with g in its first row, mapped to the code 255 - g; glyph 0 also has a
// sequence, which stands for no single code.
std::string glyphs() {
  std::string out;
  for (int g = 0; g < 256; ++g) out += static_cast<char>(g) + std::string(15, '\0');
  return out;
}

std::string psf1(bool table = true) {
  std::string out = std::string("\x36\x04", 2) + static_cast<char>(table ? 0x02 : 0x00) + '\x10' + glyphs();
  if (!table) return out;
  for (int g = 0; g < 256; ++g) {
    out += le16(255 - g);
    if (g == 0) out += le16(0xFFFE) + le16('e') + le16(0x301);
    out += le16(0xFFFF);
  }
  return out;
}

std::string psf2() {
  std::string out = std::string("\x72\xb5\x4a\x86", 4) + le32(0) + le32(32) + le32(1) + le32(256) +
                    le32(16) + le32(16) + le32(8) + glyphs();
  for (int g = 0; g < 256; ++g) {
    const unsigned u = 255 - g;
    if (u < 0x80) out += static_cast<char>(u);
    else out += std::string{static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
    if (g == 0) out += std::string("\xFE") + "e\xCC\x81";
    out += '\xFF';
  }
  return out;
}

struct Result {
  int status;
  std::string out, err;
};

Result generate(const Scratch& s, const std::string& jhf, const std::string& psf) {
  const std::string j = s.write("font.jhf", jhf), p = s.write("font.psf", psf), o = s.path("out.cpp");
  const std::string cmd = "'" + fontgen() + "' '" + j + "' '" + p + "' '" + o + "' 2>'" + s.path("err") + "'";
  const int raw = std::system(cmd.c_str());
  Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", qz::test::readfile(s.path("err"))};
  if (qz::test::exists(o)) r.out = qz::test::readfile(o);
  return r;
}

// The generated line of one table entry, by the code in its trailing comment.
std::string entry(const std::string& out, const std::string& table, int code) {
  const auto start = out.find(table);
  const std::string tail = "  // " + std::to_string(code) + "\n";
  const auto end = out.find(tail, start);
  if (start == std::string::npos || end == std::string::npos) return "";
  return out.substr(out.rfind('\n', end) + 1, end - out.rfind('\n', end) - 1);
}

TEST(Fontgen, ReadsStrokesAndBothConsoleKinds) {
  for (const std::string& psf : {psf1(), psf2()}) {
    Scratch s;
    const Result r = generate(s, strokes(), psf);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string glyphs = "consoleglyphs[256][16]";
    EXPECT_EQ(entry(r.out, glyphs, 'A').substr(0, 9), "    {190,");   // glyph 255 - 'A'
    EXPECT_EQ(entry(r.out, glyphs, 233).substr(0, 8), "    {22,");    // a two-byte code
    EXPECT_EQ(entry(r.out, glyphs, 'e').substr(0, 9), "    {154,");   // not glyph 0's sequence
    EXPECT_EQ(entry(r.out, glyphs, 10).substr(0, 7), "    {0,");      // control codes stay blank
    const std::string stroke = "strokeglyphs[strokecount]";
    EXPECT_EQ(entry(r.out, stroke, ' '), "    {-8, 8, 0, 0},");
    // 'A': the bar, a lifted pen and the cross bar, read across the line break.
    const std::string a = entry(r.out, stroke, 'A');
    EXPECT_NE(a.find("-8, 8, "), std::string::npos) << a;
    EXPECT_NE(a.find(", 5},"), std::string::npos) << a;
    EXPECT_NE(r.out.find("{0, -12}, {0, 9}, {-128, 0}, {-7, -1}, {7, -1},"), std::string::npos);
    // 'J' takes its width from its stroke (-6 .. 6) and a margin.
    EXPECT_EQ(entry(r.out, stroke, 'J').substr(0, 12), "    {-9, 9, ");
  }
}

TEST(Fontgen, RefusesBrokenFontsNamingTheFile) {
  struct Case {
    const char* name;
    std::string jhf, psf;
    const char* file;  // the file the message names
    const char* what;
  };
  std::string cut = psf2();
  cut.resize(1000);
  std::string nocode = psf1();
  // Take 'A' (glyph 190) out of the table: its entry becomes the code 0x2000 (glyph 0 has
  // three more entries than the others).
  const std::size_t at = 4 + 256 * 16 + 190 * 4 + 6;
  nocode.replace(at, 2, le16(0x2000));
  const std::vector<Case> cases = {
      {"too few glyphs", strokes(60), psf1(), "font.jhf", "95"},
      {"record cut short", strokes().substr(0, strokes().rfind('\n') - 3) + "\n", psf1(), "font.jhf", "cut short"},
      {"not a font", strokes(), "hello", "font.psf", "not a PSF"},
      {"no table", strokes(), psf1(false), "font.psf", "Unicode"},
      {"glyphs cut short", strokes(), cut, "font.psf", "cut short"},
      {"an ASCII code without glyph", strokes(), nocode, "font.psf", "65"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    const Result r = generate(s, c.jhf, c.psf);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.what), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

}  // namespace
