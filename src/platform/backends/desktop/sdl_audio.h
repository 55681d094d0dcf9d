// The speaker through the sound card. The card plays the speaker's timeline a fixed time behind
// the game's clock, so that every change the game makes has been made before its samples are
// worked out: a change lands on its own sample, and a 5 ms tick is 5 ms of sound.
#pragma once

#include <SDL.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/speaker.h"

namespace qz::platform {

class Audio {
 public:
  static constexpr Micros latency = 12'000;  // the game's clock, less this, is being played
  static constexpr int buffer = 256;         // samples the card asks for at a time

  Audio() = default;
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Opens the sound card; `zero` is the moment at which the game's clock read 0. False with a
  // reason when there is no sound to be had (the game then plays silent).
  bool open(std::chrono::steady_clock::time_point zero, int volume, std::string& error);
  // A change that the game has just made to the speaker.
  void add(const Change& c);
  void close();
  bool isopen() const { return device_ != 0; }
  // While the game waits long for a key the card is let go of, so that an idle game costs
  // nothing; it is taken again when the game goes on.
  void suspend();
  void resume();

 private:
  bool start(std::string& error);
  bool startdevice(std::string& error);
  static void callback(void* self, Uint8* stream, int len);
  void fill(std::int16_t* out, int n);

  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  bool suspended_ = false;
  std::chrono::steady_clock::time_point zero_;
  int volume_ = 100;
  std::mutex m_;
  std::vector<Change> changes_;  // from the change in force at pos_ on
  std::int64_t pos_ = 0;         // the next sample to play, on the game's clock
  bool started_ = false;
  double drift_ = 0;             // smoothed distance of pos_ from where it should be, samples
  std::vector<std::int16_t> scratch_;
};

}  // namespace qz::platform
