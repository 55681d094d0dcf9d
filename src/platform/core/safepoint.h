// The last safe point the game passed, as a saved state keeps it: the game and every service it
// calls as they stood there (the moment, with the backend's own clock after it), the keys of
// the way a fresh start takes back to that place, and the keys the keyboard buffer took since,
// with where in the game they came. Taking a state up, a fresh game is led along the way with
// nothing drawn or timed; where the way ends the moment is put back, and the keys since come in
// again as they came then, up to the moment of the save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/state.h"

namespace qz::platform {

// A key the keyboard buffer took since the safe point: after how many of the game's looks at
// the keyboard, in which of the backend's runs (a backend without runs gives 0), at which time.
struct Typed {
  std::uint32_t looks;
  std::uint64_t run;
  Micros t;
  std::uint8_t code;
  bool extended;
};

class SafePointLog {
 public:
  static constexpr std::size_t wayroom = 8;       // keys of a safe point's way
  static constexpr std::size_t loggedroom = 1024;  // keys taken since the safe point

  std::vector<std::uint8_t> moment, way;
  std::vector<Typed> typedlog;

  // Live, at a safe point: the game's moment is kept and the log begins again; the backend
  // writes its own clock after the moment with the writer this returns.
  StateWriter keep(std::span<const std::uint8_t> waythere);
  // The keys the buffer took since the last note go into the log, as having come now.
  void note(std::uint32_t looks, std::uint64_t run, Micros t);
  // What the buffer has taken so far is not for the log (it is there already, or is not the
  // game's own).
  void marknoted();
  // The most keys the log has held.
  std::size_t most() const { return most_; }

  // Taking a state up: the way's next key into the buffer; false when it has none left (the
  // state lied about where its safe point is).
  bool typeway();
  // Taking a state up, at a safe point: not yet while the way has keys to type or the buffer
  // still holds some; astray when the way led elsewhere than the state said.
  enum class Arrival { notyet, here, astray };
  Arrival arrive(std::span<const std::uint8_t> waythere) const;
  // The moment put back and the keys since made ready to come again: the reader is left at
  // the backend's own part (bad when the moment is).
  StateReader putback();
  // The next key to come again, or none.
  const Typed* due() const { return replayed_ < typedlog.size() ? &typedlog[replayed_] : nullptr; }
  // The keys that came by the look `looks`, in run `run`, at time `t` or before come in again.
  void replay(std::uint32_t looks, std::uint64_t run, Micros t);

  // The moment, the way and the log as a state holds them, each at a fixed size; read back
  // with the state's count of runs bounding the log's, every field checked by the reader.
  void write(StateWriter& w) const;
  void read(StateReader& r, std::size_t mostmoment, std::uint64_t runs);

 private:
  std::size_t replayed_ = 0;  // of the log, the keys in again
  std::size_t wayed_ = 0;     // keys of the way typed
  std::size_t most_ = 0;
  std::uint64_t typedmark_ = 0;  // the buffer's count of keys typed, when last noted
};

}  // namespace qz::platform
