// Running the tools a packager runs: a shell command's exit status and everything it printed.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "support/harness.h"

namespace qz::test {

struct Shell {
  int status = -1;  // the exit status, -1 when it did not exit
  std::string out;  // its standard output and standard error
};

inline Shell sh(const std::string& cmd) {
  Shell r;
  FILE* p = popen(("(" + cmd + ") 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
  const int w = pclose(p);
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return r;
}

inline std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The build folder: the one the program was built in.
inline std::string buildroot() { return std::filesystem::path(QZ_BINARY).parent_path().string(); }

// The version at the top of debian/changelog.
inline std::string changelogversion() {
  const std::string text = readfile(std::string(QZ_SOURCE_DIR) + "/debian/changelog");
  std::smatch m;
  return std::regex_search(text, m, std::regex(R"(^quazzles \(([^)]+)\) )")) ? m[1].str() : "";
}

}  // namespace qz::test
