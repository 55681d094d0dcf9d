// Helpers for tests: run the whole program in-process with a command line, make scratch files,
// and read back a trace line by line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qz::test {

struct RunResult {
  int status = 0;
  std::string err;  // what the run wrote on stderr
};

// Runs the program with these arguments (without the program name), in this process.
RunResult run(const std::vector<std::string>& args);

// Sets environment variables for the length of a scope (an empty value unsets one).
class Env {
 public:
  explicit Env(const std::map<std::string, std::string>& vars);
  ~Env();
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// In a child about to run the program: every signal as a terminal gives it, whatever
// the test program was started with (nohup, a shell's background job), since the program keeps
// a signal ignored that it was given ignored.
void defaultsignals();

// What the shim of tests/support/shim does in the program (see there; empty for nothing).
struct Shim {
  std::string fail, signal, wait;
};

// The program started in a child with `args` (without its name), every signal as a terminal
// gives it, its standard error to `errfile`, and the shim preloaded when one is given.
int start(const std::vector<std::string>& args, const std::string& errfile,
          const Shim* shim = nullptr);
// Its exit status, or nothing if it has not ended in `seconds` (it is then killed) or it was
// ended by a signal.
std::optional<int> reap(int pid, double seconds);

// A fresh scratch folder for one test, removed when the object goes.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string path(const std::string& name) const;           // a file in the folder
  std::string write(const std::string& name, const std::string& text) const;  // returns its path
  std::vector<std::string> names() const;  // what the folder holds, sorted
 private:
  std::string dir_;
};

std::string readfile(const std::string& path);
// A PNG file's pixels as R, G, B bytes row by row; empty when it cannot be read.
std::vector<std::uint8_t> pngrgb(const std::string& path);
bool exists(const std::string& path);

// One JSON value of a trace line: a number, a string or an array of values.
struct Value {
  std::variant<double, std::string, std::vector<Value>> v;
  double num() const;
  const std::string& str() const;
  const std::vector<Value>& list() const;
  std::vector<double> nums() const;  // an array of numbers
};

// One line of the trace: field name to value.
struct Frame {
  std::map<std::string, Value> fields;
  double operator[](const std::string& name) const;  // a numeric field
  const Value& at(const std::string& name) const;
  bool has(const std::string& name) const { return fields.count(name) != 0; }
};

std::vector<Frame> readtrace(const std::string& path);
Frame parseframe(const std::string& line);

// The first `count` values rand() gives after srand(seed); the generator is left seeded with
// `seed` again, so the game draws the very same values next.
std::vector<int> draws(std::uint32_t seed, int count);

// The game's random(n) of one such value.
inline int scaled(int r, int n) { return static_cast<int>((static_cast<long>(r) * n) / 32768); }

// The screen from (x0, y0) to (x1, y1) as rows of characters: '.' for black, and for each
// colour the letter given in `legend` at its index ('?' for one not in it).
std::vector<std::string> picture(int x0, int y0, int x1, int y1, const std::string& legend);

// Every speaker change of the session as (ms on the game clock, Hz), 0 Hz for silence.
std::vector<std::pair<double, int>> timeline();

// The screen at every wait of the game from now on, with the clock as the wait began: what a
// player sees at each step of an animation. Call after the session has started.
struct Still {
  double ms;
  std::vector<std::uint8_t> pixels;
  std::vector<std::string> console;  // rows 1..30 at [0..29]
  int at(int px, int py) const { return pixels[static_cast<size_t>(py * 640 + px)]; }
};
std::vector<Still>& film();

}  // namespace qz::test
