// Small helpers for the front-end tests: run a screen on prepared state until it has no key
// left, run the whole program from a key script, and read the console as text.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "support/harness.h"
#include "support/session.h"

namespace qz::test {

// Starts a fresh headless session and types these keys.
inline void session(const std::vector<int>& keys) {
  qz::test::starttest();
  qz::host::typekeys(keys);
}

// Runs f; true when it stopped waiting for a key that was never typed, false when it returned.
template <class F>
bool waits(F f) {
  try {
    f();
    return false;
  } catch (const qz::test::OutOfKeys&) {
    return true;
  }
}

// A console row as the console shows it: padded with blanks to 80 columns.
inline std::string row80(const std::string& text) {
  std::string s = text;
  s.resize(80, ' ');
  return s;
}

// Row `row`, columns col..col+len-1 (from 1), of the console of this session: the row first,
// as the console counts them (the play tests' cells() take the column first, as gotoxy does).
inline std::string rowcells(int row, int col, int len) {
  return qz::host::consoleline(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(len));
}

// What a whole run left behind.
struct Played {
  int status = -1;
  std::string err;
  std::vector<std::string> console;  // rows 1..30 at [0..29]
  std::vector<Frame> trace;
  std::string row(int r) const { return console.at(static_cast<size_t>(r - 1)); }
};

// Runs the program headless with this key script (one "FRAME KEY" a line), keeping the
// console and the trace.
inline Played playscript(const std::vector<std::string>& lines,
                         const std::vector<std::string>& more = {}) {
  Scratch s;
  std::string text = "# front-end test\n";
  for (const auto& l : lines) text += l + "\n";
  const std::string keys = s.write("keys.txt", text);
  std::vector<std::string> args{"--headless", "--seed", "1", "--keys", keys,
                                "--console", s.path("console.txt"), "--trace", s.path("trace.jsonl")};
  args.insert(args.end(), more.begin(), more.end());
  Played out;
  RunResult r = run(args);
  out.status = r.status;
  out.err = r.err;
  if (exists(s.path("console.txt"))) {
    std::istringstream in(readfile(s.path("console.txt")));
    for (std::string l; std::getline(in, l);) out.console.push_back(l);
  }
  if (exists(s.path("trace.jsonl"))) out.trace = readtrace(s.path("trace.jsonl"));
  return out;
}

// A script for the menu and its screens: the keys in order, all stamped 1.
inline Played playkeys(const std::vector<std::string>& keys,
                       const std::vector<std::string>& more = {}) {
  std::vector<std::string> lines;
  for (const auto& k : keys) lines.push_back("1 " + k);
  return playscript(lines, more);
}

}  // namespace qz::test
