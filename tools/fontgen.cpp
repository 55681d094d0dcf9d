// Turns the two fonts into C++ arrays at build time, so the program reads no font file:
//   fontgen <triplex .jhf> <unpacked 8x16 .psf> <out .cpp>
// The stroked letters come from a Hershey .jhf file (one glyph per record, in character order
// from 32; each record is a 5-digit number, a 3-digit vertex count and the vertices as pairs
// of letters, each coordinate being the letter minus 'R'; the first pair is the left and right
// bearing and " R" lifts the pen; a long record may go on over the following lines). The
// console glyphs come from a PSF1 or PSF2 file, looked up through its Unicode table.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int firststroke = 32;
constexpr int strokecount = 95;  // 32 .. 126

struct Glyph {
  int left = 0, right = 0;
  std::vector<std::pair<int, int>> points;  // x == -128: pen up
};

[[noreturn]] void fail(const std::string& file, const std::string& what) {
  throw std::runtime_error(file + ": " + what);
}

std::string readall(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, "cannot be read");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<Glyph> readstrokes(const std::string& path) {
  std::istringstream in(readall(path));
  std::vector<Glyph> glyphs;
  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    if (line.size() < 8) fail(path, "line " + std::to_string(lineno) + ": record too short");
    int count = 0;
    try {
      count = std::stoi(line.substr(5, 3));
    } catch (const std::exception&) {
      fail(path, "line " + std::to_string(lineno) + ": bad vertex count");
    }
    if (count < 1) fail(path, "line " + std::to_string(lineno) + ": no bearing");
    std::string data = line.substr(8);
    while (data.size() < static_cast<std::size_t>(2 * count)) {
      std::string more;
      if (!std::getline(in, more)) fail(path, "line " + std::to_string(lineno) + ": record cut short");
      ++lineno;
      if (!more.empty() && more.back() == '\r') more.pop_back();
      data += more;
    }
    if (data.size() != static_cast<std::size_t>(2 * count))
      fail(path, "line " + std::to_string(lineno) + ": record longer than its vertex count");
    Glyph g;
    g.left = data[0] - 'R';
    g.right = data[1] - 'R';
    for (int i = 1; i < count; ++i) {
      const char cx = data[2 * i], cy = data[2 * i + 1];
      if (cx == ' ' && cy == 'R') {
        g.points.emplace_back(-128, 0);
        continue;
      }
      if (cx < '!' || cx > '~' || cy < '!' || cy > '~')
        fail(path, "line " + std::to_string(lineno) + ": bad vertex");
      g.points.emplace_back(cx - 'R', cy - 'R');
    }
    // A glyph whose bearings leave it no width (the triplex J has both at the same place)
    // gets bearings from its own strokes, with the margin the capitals have.
    if (g.right <= g.left && !g.points.empty()) {
      int lo = 127, hi = -127;
      for (const auto& [x, y] : g.points)
        if (x != -128) lo = std::min(lo, x), hi = std::max(hi, x);
      g.left = lo - 3;
      g.right = hi + 3;
    }
    glyphs.push_back(std::move(g));
  }
  if (glyphs.size() < static_cast<std::size_t>(strokecount))
    fail(path, "holds " + std::to_string(glyphs.size()) + " glyphs, 95 needed for 32 .. 126");
  glyphs.resize(strokecount);
  return glyphs;
}

std::uint32_t le32(const std::string& s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8 |
         static_cast<std::uint8_t>(s[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}

// The console glyph of every character code 0..255 whose Unicode code point is the same
// (ASCII and Latin-1); codes the font does not map stay blank.
std::vector<std::vector<std::uint8_t>> readconsole(const std::string& path) {
  const std::string f = readall(path);
  std::size_t glyphstart = 0, glyphcount = 0, charsize = 0, table = 0;
  bool hastable = false, psf2 = false;
  if (f.size() >= 4 && static_cast<std::uint8_t>(f[0]) == 0x36 && static_cast<std::uint8_t>(f[1]) == 0x04) {
    const auto mode = static_cast<std::uint8_t>(f[2]);
    charsize = static_cast<std::uint8_t>(f[3]);
    glyphcount = (mode & 0x01) ? 512 : 256;
    hastable = (mode & 0x06) != 0;
    glyphstart = 4;
    if (charsize != 16) fail(path, "glyphs are not 8 x 16");
  } else if (f.size() >= 32 && le32(f, 0) == 0x864ab572u) {
    psf2 = true;
    const std::uint32_t headersize = le32(f, 8), flags = le32(f, 12);
    glyphcount = le32(f, 16);
    charsize = le32(f, 20);
    const std::uint32_t height = le32(f, 24), width = le32(f, 28);
    if (width != 8 || height != 16 || charsize != 16) fail(path, "glyphs are not 8 x 16");
    hastable = (flags & 1) != 0;
    glyphstart = headersize;
  } else {
    fail(path, "is not a PSF font");
  }
  table = glyphstart + glyphcount * charsize;
  if (f.size() < table) fail(path, "is cut short");
  if (!hastable) fail(path, "has no Unicode table");

  std::vector<long> glyphof(256, -1);
  std::size_t at = table;
  for (std::size_t glyph = 0; glyph < glyphcount && at < f.size(); ++glyph) {
    bool sequence = false;
    if (!psf2) {
      while (at + 1 < f.size()) {
        const unsigned u = static_cast<std::uint8_t>(f[at]) | static_cast<std::uint8_t>(f[at + 1]) << 8;
        at += 2;
        if (u == 0xFFFF) break;
        if (u == 0xFFFE) sequence = true;
        if (!sequence && u < 256 && glyphof[u] < 0) glyphof[u] = static_cast<long>(glyph);
      }
    } else {
      while (at < f.size()) {
        const auto b = static_cast<std::uint8_t>(f[at]);
        if (b == 0xFF) {
          ++at;
          break;
        }
        if (b == 0xFE) {
          sequence = true;
          ++at;
          continue;
        }
        unsigned u = b;
        int more = 0;
        if (b >= 0xF0) u = b & 0x07, more = 3;
        else if (b >= 0xE0) u = b & 0x0F, more = 2;
        else if (b >= 0xC0) u = b & 0x1F, more = 1;
        ++at;
        for (; more > 0 && at < f.size(); --more, ++at) u = u << 6 | (static_cast<std::uint8_t>(f[at]) & 0x3F);
        if (!sequence && u < 256 && glyphof[u] < 0) glyphof[u] = static_cast<long>(glyph);
      }
    }
  }
  std::vector<std::vector<std::uint8_t>> out(256, std::vector<std::uint8_t>(16, 0));
  for (int c = 0; c < 256; ++c) {
    if (c >= 32 && c <= 126 && glyphof[c] < 0)
      fail(path, "has no glyph for character " + std::to_string(c));
    if (c < 32 || c == 127 || (c >= 128 && c < 160) || glyphof[c] < 0) continue;
    const std::size_t g = glyphstart + static_cast<std::size_t>(glyphof[c]) * charsize;
    for (int r = 0; r < 16; ++r) out[c][r] = static_cast<std::uint8_t>(f[g + r]);
  }
  return out;
}

void writeout(const std::string& path, const std::vector<Glyph>& strokes,
              const std::vector<std::vector<std::uint8_t>>& console) {
  std::ostringstream o;
  o << "// Generated when the program is built; do not edit.\n"
       "#include \"platform/core/screen/font_data.h\"\n\n"
       "namespace qz::platform::fontdata {\n\n"
       "const StrokeGlyph strokeglyphs[strokecount] = {\n";
  std::size_t first = 0;
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    o << "    {" << strokes[i].left << ", " << strokes[i].right << ", " << first << ", "
      << strokes[i].points.size() << "},  // " << static_cast<int>(i + firststroke) << "\n";
    first += strokes[i].points.size();
  }
  o << "};\n\nconst std::int8_t strokepoints[][2] = {\n";
  for (const auto& g : strokes) {
    o << "   ";
    for (const auto& [x, y] : g.points) o << " {" << x << ", " << y << "},";
    o << "\n";
  }
  if (first == 0) o << "    {0, 0},\n";
  o << "};\n\nconst std::uint8_t consoleglyphs[256][16] = {\n";
  for (int c = 0; c < 256; ++c) {
    o << "    {";
    for (int r = 0; r < 16; ++r) o << (r ? ", " : "") << static_cast<int>(console[c][r]);
    o << "},  // " << c << "\n";
  }
  o << "};\n\n}  // namespace qz::platform::fontdata\n";
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << o.str();
    if (!out) fail(tmp, "cannot be written");
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) fail(path, "cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: fontgen <triplex.jhf> <console.psf> <out.cpp>\n";
    return 2;
  }
  try {
    writeout(argv[3], readstrokes(argv[1]), readconsole(argv[2]));
  } catch (const std::exception& e) {
    std::cerr << "fontgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
