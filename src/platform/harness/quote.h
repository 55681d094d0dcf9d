// Text from a user's file or command line, as a message shows it: between quotes, with control
// characters and bytes above 126 written as \xNN, cut to about 60 characters with an ellipsis.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qz::platform {

inline std::string escaped(std::string_view text, bool ascii = true) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || (ascii && c > 0x7e)) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

inline std::string quote(std::string_view text, std::size_t longest = 60) {
  const bool cut = text.size() > longest;
  return "'" + escaped(cut ? text.substr(0, longest) : text) + (cut ? "...'" : "'");
}

// One line of the program's own on standard error; control characters of a file's name never
// reach the terminal as they are.
inline void say(const std::string& line) {
  std::fprintf(stderr, "quazzles: %s\n", escaped(line, false).c_str());
}

}  // namespace qz::platform
