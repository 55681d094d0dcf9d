#include "platform/backends/desktop/sdl_audio.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/speaker_render.h"

namespace qz::platform {
namespace {

// ALSA reports a missing sound card in lines of its own on stderr; the game says it once. Its
// reports are kept quiet while the card is looked for (SDL loads the same library).
void quiet(const char*, int, const char*, int, const char*, ...) {}

void alsaquiet(bool on) {
  using handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using setter = int (*)(handler);
  static void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  static auto set = lib ? reinterpret_cast<setter>(dlsym(lib, "snd_lib_error_set_handler")) : nullptr;
  if (set) set(on ? &quiet : nullptr);
}

}  // namespace

Audio::~Audio() { close(); }

bool Audio::open(std::chrono::steady_clock::time_point zero, int volume, std::string& error) {
  close();
  zero_ = zero;
  volume_ = volume;
  alsaquiet(true);
  const bool ok = start(error);
  alsaquiet(false);
  if (!ok) close();
  return ok;
}

bool Audio::start(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  subsystem_ = true;
  // The filter's table is made now rather than in the card's first request.
  std::vector<std::int16_t> warm;
  render({}, 0, 1, wavrate, warm, volume_);
  return startdevice(error);
}

bool Audio::startdevice(std::string& error) {
  SDL_AudioSpec want{};
  want.freq = wavrate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = buffer;
  want.callback = &Audio::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // Whatever the card takes, SDL converts to it: the samples are always worked out at wavrate.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    error = SDL_GetError();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_);
    started_ = false;  // the first request sets the place from the clock
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void Audio::suspend() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  suspended_ = true;
}

void Audio::resume() {
  if (!suspended_) return;
  suspended_ = false;
  std::string error;
  alsaquiet(true);
  startdevice(error);  // should the card have gone meanwhile, the game goes on silent
  alsaquiet(false);
}

void Audio::close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);  // waits for the card's last request to be served
    device_ = 0;
  }
  suspended_ = false;
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
  std::lock_guard<std::mutex> lock(m_);
  changes_.clear();
  started_ = false;
}

void Audio::add(const Change& c) {
  if (!subsystem_) return;  // no card: nothing to play
  std::lock_guard<std::mutex> lock(m_);
  changes_.push_back(c);
}

void Audio::callback(void* self, Uint8* stream, int len) {
  static_cast<Audio*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                  len / static_cast<int>(sizeof(std::int16_t)));
}

void Audio::fill(std::int16_t* out, int n) {
  using namespace std::chrono;
  const Micros behind = duration_cast<microseconds>(steady_clock::now() - zero_).count() - latency;
  // Where the card should be on the game's clock now: latency behind it.
  const auto due = static_cast<std::int64_t>(std::floor(static_cast<double>(behind) * wavrate / 1e6));
  std::lock_guard<std::mutex> lock(m_);
  if (!started_) {
    pos_ = due;
    started_ = true;
  }
  const double off = static_cast<double>(pos_ - due);
  if (std::abs(off) > wavrate / 10.0) {
    // A long stall (the machine was suspended, the card stopped): start again from the clock.
    pos_ = due;
    drift_ = 0;
  } else {
    drift_ += (off - drift_) * 0.05;
  }
  scratch_.clear();
  render(changes_, pos_, pos_ + n, wavrate, scratch_, volume_);
  std::memcpy(out, scratch_.data(), static_cast<std::size_t>(n) * sizeof(std::int16_t));
  pos_ += n;
  // The card's clock and the game's drift apart slowly: a sample more or less now and then
  // keeps the distance fixed.
  if (drift_ > 88) pos_ -= 1;
  if (drift_ < -88) pos_ += 1;
  // What has been played and settled is let go of, all but the change still in force.
  const Micros settled = (pos_ - 2 * wavrate / 100) * 1'000'000 / wavrate;
  auto keep = std::upper_bound(changes_.begin(), changes_.end(), settled,
                               [](Micros t, const Change& c) { return t < c.t; });
  if (keep - changes_.begin() >= 2) changes_.erase(changes_.begin(), keep - 1);
}

}  // namespace qz::platform
