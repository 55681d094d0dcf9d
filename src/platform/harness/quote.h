// Text from a user's file or command line, as a message shows it: between quotes, with control
// characters and bytes above 126 written as \xNN, cut to about 60 characters with an ellipsis.
// A line of the program's own keeps the letters of other languages in a file's name, but no
// control character and no byte that is not UTF-8 reaches the terminal as it is.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qz::platform {

// The length of the UTF-8 sequence at the start of `s` that a terminal may be given as it is:
// a printable character of two to four bytes, well formed (no overlong form, no surrogate,
// nothing past U+10FFFF) and no C1 control (U+0080 to U+009F, such as the 8-bit CSI). 0 when
// the first byte is to be escaped.
inline std::size_t printableutf8(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t n = 0;
  char32_t cp = 0;
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
    cp = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    cp = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3f);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  if (cp <= 0x9f) return 0;  // a C1 control
  return n;
}

// Control characters (C0, DEL, and C1 however written) and bytes that are not UTF-8 become
// \xNN; with `ascii`, every byte above 126 does.
inline std::string escaped(std::string_view text, bool ascii = true) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (const std::size_t n = ascii || c < 0x80 ? 0 : printableutf8(text.substr(i))) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
    ++i;
  }
  return out;
}

inline std::string quote(std::string_view text, std::size_t longest = 60) {
  const bool cut = text.size() > longest;
  return "'" + escaped(cut ? text.substr(0, longest) : text) + (cut ? "...'" : "'");
}

// One line of the program's own on standard error; control characters of a file's name, and
// bytes that are not UTF-8, never reach the terminal as they are.
inline void say(const std::string& line) {
  std::fprintf(stderr, "quazzles: %s\n", escaped(line, false).c_str());
}

}  // namespace qz::platform
