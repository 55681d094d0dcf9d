// The host side of the platform layer: the program's entry (reading the command line and
// starting a backend) and the read-back of a run's screen, console, speaker and keys, for the
// tests and the benchmarks. The game itself never includes this header.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qz::host {

// The whole program: options, backend, the game's main. Returns the exit status. Resets the
// game state and the platform first, so it can run more than once in one process.
int run(int argc, char** argv);

// Thrown by leave(status), and when a run has come to its end, to unwind to run() (or to the
// test that called the game).
struct Left : std::runtime_error {
  explicit Left(int s) : std::runtime_error("the program ends"), status(s) {}
  int status;
};

constexpr int screenwidth = 640;
constexpr int screenheight = 480;
std::uint8_t pixel(int x, int y);              // palette index at (x, y)
const std::uint8_t* framebuffer();             // 640 * 480 palette indices, row by row
std::string consoleline(int row);              // row 1..30, 80 characters, spaces where blank
struct Tone {
  double t;                                    // ms on the game clock
  int hz;                                      // as asked for; 0 for silence
};
std::vector<Tone> tones();                     // every speaker change of the session
std::vector<std::string> texts();              // every string drawn with outtext
double clockms();                              // the game clock
void typekeys(const std::vector<int>& codes);  // put key codes into the keyboard buffer
long long framenumber();                       // frame-loop passes begun so far

}  // namespace qz::host
