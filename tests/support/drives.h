// The drives of the libretro core by the tests' own frontend that another machine's core must
// play exactly as this build's does (an ARM board's under qemu, Windows' under Wine), and the
// comparison of what the two wrote.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "package/shell.h"
#include "support/harness.h"

namespace qz::test {

// A drive's script, in which STATE stands for the run's own side ("here" or "there") in the
// names of the files it writes, and the runs. A second drive, where there is one, starts a fresh
// core that loads the state this build's core saved in the first (here.state).
struct Drive {
  const char* what;
  const char* script;
  int runs;
  const char* then = nullptr;
  int thenruns = 0;
};
const std::vector<Drive>& drives();
inline void PrintTo(const Drive& d, std::ostream* os) { *os << d.what; }

// What a drive writes that must be the same on both sides: the last picture, the samples, the
// runs' lines, the log, and the picture or state its script asks for.
std::vector<std::string> driveoutputs(const Drive& d);

// Runs `frontend` (a command) on `core` in the folder of `s`, the outputs named after `tag`.
Shell drive(const Scratch& s, const std::string& frontend, const std::string& core,
            const std::string& tag, const std::string& script, int runs);

// Where the two runs first part: the line (of a trace, a log) or the byte of a file.
std::string firstdifference(const std::string& a, const std::string& b, bool lines);
// A log as it reads on any machine: the time a step took is the machine's own.
std::string untimed(const std::string& log);
// Each named output of the two runs in `s` ("here" and "there", the other side called
// `there`), byte for byte; the logs but for their times.
void expectsame(const Scratch& s, const std::string& there, const std::vector<std::string>& outputs);

}  // namespace qz::test
