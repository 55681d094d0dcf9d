// The running program's host side: the backend with its clock, the speaker, the keyboard with
// the key script, the generator, the frame count and the trace. One of these exists for each
// run (or test session); the services the game calls all work on the current one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/core/backend.h"
#include "platform/core/keyboard.h"
#include "platform/harness/keyscript.h"
#include "platform/core/random.h"
#include "platform/harness/recorder.h"
#include "platform/core/speaker.h"
#include "platform/harness/trace.h"
#include "platform/harness/wav.h"

namespace qz::platform {

constexpr Micros defaultframe = 66'000;  // about 15 frames a second

struct Runtime {
  std::unique_ptr<Backend> backend = makeheadless();
  Speaker speaker;
  Keyboard keyboard;
  ScriptPlayer script;
  Random random{1};
  std::optional<std::uint32_t> seed;    // chosen, or taken once from the calendar
  Micros baseframe = defaultframe;      // the frame's drawing, before speeder ms
  std::optional<Micros> laststep11;     // when the previous frame's step 11 ended
  Micros waited = 0;                    // what the game has waited since then
  Micros stepstart = 0;                 // when the present step of the death wait began
  Micros stepwaited = 0;                // `waited` as that step began
  long long frame = 0;                  // passes of the frame loop begun
  long long lastframe = 0;              // end the run when this frame ends; 0 = never
  std::unique_ptr<TraceWriter> trace;
  std::unique_ptr<WavWriter> wav;       // the run's sound, written as it goes (--wav)
  std::unique_ptr<Recorder> recorder;   // writes the keys the game reads (--record)
  // Keep every speaker change and every text of the run (for tests); otherwise what the trace
  // and the WAV have written and the speaker has played is let go of as the run goes on.
  bool keephistory = true;
};

Runtime& runtime();                     // the current one (a fresh headless one if none yet)
void install(std::unique_ptr<Runtime> r);

// getch has nothing to give: the backend waits for a key (false when none will ever come), and
// the time it took is one of the frame's waits.
bool waitforkey();

}  // namespace qz::platform
