#include "platform/backends/desktop/sdl_audio.h"

#include <dlfcn.h>

#include <cstring>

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

bool Audio::open(std::chrono::steady_clock::time_point zero, int volume, Micros slack,
                 std::string& error) {
  close();
  zero_ = zero;
  alsaquiet(true);
  bool ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!ok) error = SDL_GetError();
  subsystem_ = ok;
  if (ok) {
    // The playback (and the filter's table) is made now rather than in the card's first request.
    playback_ = std::make_unique<Playback>(volume, slack);
    ok = startdevice(error);
  }
  alsaquiet(false);
  if (!ok) {
    close();
    return false;
  }
  wantopen_ = true;
  stop_ = false;
  worker_ = std::thread([this] { work(); });
  return true;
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
  playback_->restart();
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void Audio::stopdevice() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for the card's last request to be served
  device_ = 0;
}

void Audio::work() {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    cv_.wait(lock, [&] { return stop_ || wantopen_ != (device_ != 0); });
    if (stop_) return;
    const bool open = wantopen_;
    lock.unlock();
    if (open) {
      std::string error;
      alsaquiet(true);
      startdevice(error);  // should the card have gone meanwhile, the game goes on silent
      alsaquiet(false);
    } else {
      stopdevice();
    }
    lock.lock();
    if (open && device_ == 0) wantopen_ = false;  // no card to be had: do not try again and again
  }
}

void Audio::suspend() {
  if (!playback_ || !playback_->quiet()) return;
  std::lock_guard<std::mutex> lock(m_);
  wantopen_ = false;
  cv_.notify_one();
}

void Audio::resume() {
  if (!playback_) return;
  std::lock_guard<std::mutex> lock(m_);
  wantopen_ = true;
  cv_.notify_one();
}

void Audio::close() {
  // What the game played last is let sound out first (a lead and a quarter second at most).
  bool playing = false;
  {
    std::lock_guard<std::mutex> lock(m_);
    playing = wantopen_;
  }
  if (playback_ && worker_.joinable() && playing) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::microseconds(playback_->lead() + 250'000);
    while (!playback_->quiet() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (worker_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
      cv_.notify_one();
    }
    worker_.join();
  }
  stopdevice();
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
  playback_.reset();
}

void Audio::add(const Change& c) {
  if (playback_) playback_->add(c);  // no card: nothing to play
}

void Audio::callback(void* self, Uint8* stream, int len) {
  auto* a = static_cast<Audio*>(self);
  using namespace std::chrono;
  const Micros now = duration_cast<microseconds>(steady_clock::now() - a->zero_).count();
  a->playback_->pull(now, reinterpret_cast<std::int16_t*>(stream),
                     len / static_cast<int>(sizeof(std::int16_t)));
}

}  // namespace qz::platform
