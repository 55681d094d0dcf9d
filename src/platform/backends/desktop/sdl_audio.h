// The speaker through the sound card: SDL's audio callback pulls its samples from a Playback,
// which keeps it a measured lead behind the game's clock (see platform/core/playback.h).
//
// Nothing the sound server does may hold the game: the card is opened, watched, opened again
// and closed by a thread of its own, and the game only ever tells that thread what it wants.
// A sound server that does not answer (PipeWire with no sink yet, as at login) leaves the game
// silent until it does; a server that goes away and comes back is taken again within a second
// or so, while the game plays; a thread stuck in the server at the end is let go rather than
// waited for. While the game waits long for a key the card is let go of, so that an idle game
// costs nothing, and taken again when the game goes on.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/core/backend.h"
#include "platform/core/speaker.h"

namespace qz::platform {

class Audio {
 public:
  Audio() = default;
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Starts the sound; `zero` is the moment at which the game's clock read 0, and `slack` how
  // far that clock may lag the real one. The card's first opening is waited for a moment, so
  // that the game's first sound is heard; false with a reason when there is no sound to be had
  // (the game then plays silent, and takes the sound should a server come), or when the server
  // has not answered in that moment (it is then taken when it does).
  bool open(std::chrono::steady_clock::time_point zero, int volume, Micros slack,
            std::string& error);
  // A change that the game has just made to the speaker.
  void add(const Change& c);
  // Ends the sound, letting what was played last sound out. False when the card's thread was
  // stuck in the sound server and was let go: SDL's audio must then be left as it is.
  bool close();
  bool isopen() const { return card_ != nullptr; }
  // Lets go of the card (if the speaker is silent: nothing is cut), and takes it again. Neither
  // waits for the card.
  void suspend();
  void resume();

  struct Card;  // what the game and the card's thread share

 private:
  std::shared_ptr<Card> card_;
};

}  // namespace qz::platform
