// The game as a libretro core runs it: one session from the program's start (or a reset) to its
// end. The frontend's frames are the session's runs; run k begins at k/60 s on the game's clock
// and ends where run k + 1 begins, and the game, in its own cooperative thread, plays each run's
// time and gives control back at its end.
//
// A saved state is a snapshot, not a history: the game and every service it calls as they
// stood at the last safe point the game passed (services.h), the keys that reached the keyboard
// buffer since, with when they came, and the frontend's side as it is now (the held keys and
// pads, the inputs for the next run, the sound on its way out). Loading one takes a fresh game
// back to that safe point by the keys of its way, with nothing drawn or timed, puts the
// snapshot in place, and plays on from there on the virtual clock to the moment of the save:
// never more than the few keys since the safe point, however long the game has gone on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/backends/libretro/handover.h"
#include "platform/core/backend.h"
#include "platform/core/pad.h"
#include "platform/core/safepoint.h"
#include "platform/core/speaker_render.h"
#include "platform/core/typematic.h"

namespace qz::platform::retro {

constexpr int fps = 60;
constexpr int samplerate = wavrate;
constexpr int samplesperrun = samplerate / fps;  // 735, so the sound never drifts from the runs
constexpr int ports = 2;

// When run k begins on the game's clock.
constexpr Micros runstart(std::uint64_t k) {
  return static_cast<Micros>(k * 1'000'000 / fps);
}

// One input from the frontend, kept as it came.
struct Input {
  enum Kind : std::uint8_t { keydown = 1, keyup = 2, pad = 3 };
  std::uint32_t run;
  Kind kind;
  std::uint8_t port = 0;       // pad: which
  std::uint16_t bits = 0;      // key: the modifiers; pad: the buttons down (RetroPad ids)
  std::uint32_t keycode = 0;   // key: the frontend's key code
  std::uint32_t character = 0; // key: the character it types, 0 for none
  std::int16_t stickx = 0;     // pad: the left stick across
};

struct Settings {
  std::uint32_t seed = 0;
  int framems = 66;
};

// A state of the first format, the record of every input since the start, read and checked:
// loading it plays the whole record again.
struct Saved {
  Settings settings;
  std::vector<Input> record;
  std::uint64_t runs = 0;
  SpeakerStream::Cone cone;
};

// A state of this format, read and checked, not yet put in place.
struct Snapshot {
  static constexpr std::size_t wayroom = SafePointLog::wayroom;
  static constexpr std::size_t loggedroom = SafePointLog::loggedroom;
  static constexpr std::size_t pendingroom = 64;  // inputs given for the next run
  Settings settings;
  std::uint64_t runs = 0;
  bool ended = false;
  SafePointLog log;
  Typematic typematic;
  Pads pads;
  std::array<std::uint16_t, ports> buttons{}, givenbuttons{};
  std::array<std::int16_t, ports> stickx{}, givenstickx{};
  std::optional<std::uint32_t> lastdown;
  std::vector<Input> pending;
  SpeakerStream stream{samplerate, 100};
};

class Session {
 public:
  // The most a state of the first format may ask to be played again: a day of runs.
  static constexpr std::uint64_t longestreplay = 24ull * 3600 * fps;
  // Every state of this format is this long, whatever the game has done, and a later format
  // is never shorter: a frontend can keep one size for the whole session and for good.
  static constexpr std::size_t statesize = 256 * 1024;

  // Starts the program afresh, up to its first wait at time 0.
  explicit Session(const Settings& s);
  // Goes on exactly as the session that saved the state, its runs played again first.
  explicit Session(Saved saved);
  // Goes on exactly as the session that saved the snapshot.
  explicit Session(Snapshot&& snapshot);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // What the frontend gave before the next run.
  void key(bool down, std::uint32_t keycode, std::uint32_t character, std::uint16_t modifiers);
  void pad(int port, std::uint16_t buttons, std::int16_t stickx);

  // Plays the next run; the samples of its time go into `samples` (samplesperrun of them).
  void run(std::int16_t* samples);
  std::uint64_t runs() const { return runs_; }  // runs played
  bool ended() const { return ended_; }          // the program has left (the menu's quit)
  const Settings& settings() const { return settings_; }
  // The most keys that came between two safe points, which a state must hold (it has room for
  // Snapshot::loggedroom; the game never comes near that).
  std::size_t mostkeyssincesafepoint() const { return log_.most(); }

  // The state into `out` (statesize bytes and more; the rest is zeroed): false only when it
  // is shorter.
  bool save(std::span<std::uint8_t> out) const;
  // A state of the first format; nothing with a one-line reason when it is not one, or is cut
  // short or damaged.
  static std::optional<Saved> read(std::span<const std::uint8_t> state, std::string& error);
  // A state of this format, likewise.
  static std::unique_ptr<Snapshot> readsnapshot(std::span<const std::uint8_t> state,
                                                std::string& error);
  // Which format a state is of: 0 when it is not a state of this game at all.
  static std::uint32_t format(std::span<const std::uint8_t> state);

 private:
  class Clock;
  friend class Clock;
  enum class Mode { live, silent, replay };
  void start();
  void nextrun();  // in the game: its clock has reached the end of the run under way
  void apply(const Input& in, Micros at);
  void waituntil(Micros t);
  bool waitkey();
  void poll();     // the game looks at the keyboard
  void pump();     // the keys due come in
  void safepoint(std::span<const std::uint8_t> way);
  void golive();

  Settings settings_;
  Mode mode_ = Mode::live;
  std::vector<Input> record_;  // the inputs not yet given to the game, in order
  std::size_t applied_ = 0;    // of the record, given to the game
  std::uint64_t runs_ = 0;     // runs played (the frontend's count)
  std::uint64_t begun_ = 0;    // runs the game has begun; it may begin those before `until_`
  std::uint64_t until_ = 0;
  Micros now_ = 0, end_ = 0;   // the game's clock, and where the run under way ends
  Typematic typematic_;
  Pads pads_;
  std::array<std::uint16_t, ports> buttons_{};  // as the game has them
  std::array<std::int16_t, ports> stickx_{};
  std::array<std::uint16_t, ports> givenbuttons_{};  // as the frontend last gave them
  std::array<std::int16_t, ports> givenstickx_{};
  std::optional<std::uint32_t> lastdown_;  // the key whose character may come on its own
  SpeakerStream stream_;
  bool ended_ = false;
  // The last safe point: the game and its services there, the keys of its way, and what the
  // keyboard buffer took since.
  SafePointLog log_;
  std::uint32_t looks_ = 0;      // the game's looks at the keyboard since the safe point
  mutable std::vector<std::uint8_t> scratch_;
  std::unique_ptr<Handover> game_;
};

}  // namespace qz::platform::retro
