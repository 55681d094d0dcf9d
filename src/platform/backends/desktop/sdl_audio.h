// The speaker through the sound card: SDL's audio callback pulls its samples from a Playback,
// which keeps it a measured lead behind the game's clock (see platform/core/playback.h).
//
// While the game waits long for a key the card is let go of, so that an idle game costs
// nothing, and taken again when the game goes on. Opening and closing a card can take long on
// some sound servers, so both are done by a thread of their own: no frame ever waits for them.
#pragma once

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/backend.h"
#include "platform/core/playback.h"
#include "platform/core/speaker.h"

namespace qz::platform {

class Audio {
 public:
  static constexpr int buffer = 256;  // samples the card is asked to take at a time

  Audio() = default;
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Opens the sound card (at once, before the game starts); `zero` is the moment at which the
  // game's clock read 0, and `slack` how far that clock may lag the real one. False with a
  // reason when there is no sound to be had (the game then plays silent).
  bool open(std::chrono::steady_clock::time_point zero, int volume, Micros slack,
            std::string& error);
  // A change that the game has just made to the speaker.
  void add(const Change& c);
  void close();
  bool isopen() const { return playback_ != nullptr; }
  // Lets go of the card (if the speaker is silent: nothing is cut), and takes it again. Neither
  // waits for the card.
  void suspend();
  void resume();

 private:
  bool startdevice(std::string& error);
  void stopdevice();
  void work();
  static void callback(void* self, Uint8* stream, int len);

  std::chrono::steady_clock::time_point zero_;
  std::unique_ptr<Playback> playback_;
  bool subsystem_ = false;
  SDL_AudioDeviceID device_ = 0;  // only the worker touches it once it runs
  // What the game wants of the card, and the worker that sees to it.
  std::mutex m_;
  std::condition_variable cv_;
  bool wantopen_ = true, stop_ = false;
  std::thread worker_;
};

}  // namespace qz::platform
