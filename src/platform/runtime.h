// The running program's host side: the backend with its clock, the speaker, the keyboard with
// the key script, the generator, the frame count and the trace. One of these exists for each
// run (or test session); the services the game calls all work on the current one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/keyscript.h"
#include "platform/random.h"
#include "platform/recorder.h"
#include "platform/speaker.h"
#include "platform/trace.h"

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
  Micros stepstart = 0;                 // when the present step of the death wait began
  long long frame = 0;                  // passes of the frame loop begun
  long long lastframe = 0;              // end the run when this frame ends; 0 = never
  std::unique_ptr<TraceWriter> trace;
  std::unique_ptr<Recorder> recorder;   // writes the keys the game reads (--record)
  bool testsession = false;             // getch with no key left throws OutOfKeys
  // Keep every speaker change and every text of the run (for the WAV and for tests); otherwise
  // what the trace has written and the speaker has played is let go of as the run goes on.
  bool keephistory = true;
};

Runtime& runtime();                     // the current one (a fresh test session if none yet)
void install(std::unique_ptr<Runtime> r);

}  // namespace qz::platform
