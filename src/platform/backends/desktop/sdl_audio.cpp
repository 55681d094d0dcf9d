#include "platform/backends/desktop/sdl_audio.h"

#include <SDL.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/core/playback.h"
#include "platform/harness/ending.h"

namespace qz::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long the game's start waits for the card before it starts silent.
constexpr milliseconds firstwait{500};
// How often the open card is looked at (a server that went away leaves it stopped), and how
// soon a card that could not be had is tried again: twice a second at first, so that a sound
// server started again is heard within a second, then every two seconds.
constexpr milliseconds lookevery{250};
constexpr milliseconds retryquick{500}, retryslow{2000};
constexpr int quicktries = 10;
// How long the end waits for the card's thread to close the card: 50 ms as a rule, but a
// stream set by the player for seconds of latency takes SDL more than a second and a half to
// close, and a server that is stuck, for ever.
constexpr milliseconds closewait{500};

// The samples SDL is asked to take at a time, and the sound server's buffer. The playback's lead
// holds a whole request beyond its fixed room, and the server's buffer comes after it, so both
// are kept as small as a busy machine allows. (Figures: a busy game beside four busy loops on a
// private server, from the game's asking for a tone to the sink.)
//
// Through PulseAudio (or PipeWire's Pulse server) SDL asks for a stream buffer of one request
// and refills it only once a whole request is free; a request of 256 samples (5.8 ms) with a
// buffer of just that ran dry again and again on a busy machine. The buffer is set apart from
// the request instead, `serverbuffer` (PulseAudio's own setting for its clients, which a
// player's own setting overrides): 15 ms of it with 256-sample requests never ran dry, and the
// sound reached the sink 38-42 ms after the game asked for it, where 20 ms with requests of
// 1024 took 62-64 ms (10 ms: 35 ms, too near the edge for a machine busier than that).
// PipeWire's Pulse server keeps about 15 ms of its own whatever is asked: 50-51 ms there.
//
// SDL's PipeWire driver makes its request the graph's own cycle: 256 samples ran the whole graph
// (every other program's sound with it) in 5 ms cycles, which the game's thread now and then
// missed on a busy machine; 512 (11 ms at the graph's 48 kHz) did not, and its sound reached
// the sink 53-55 ms after the game asked for it (1024: 86 ms). ALSA and SDL's own drivers keep
// the short request.
constexpr int cardbuffer = 256, pulserequest = 256, pipewirerequest = 512;
constexpr const char* serverbuffer = "15";  // ms
constexpr Micros serverbuffered = 15'000;

int requestfor(const char* driver) {
  if (driver && std::strcmp(driver, "pulseaudio") == 0) return pulserequest;
  if (driver && std::strcmp(driver, "pipewire") == 0) return pipewirerequest;
  return cardbuffer;
}

// On a PipeWire desktop SDL would take its Pulse server, where the game's short requests were
// now and then too late for PipeWire's graph on a busy machine (a few times in a run beside four
// busy loops, for about as soon a sound: 50-52 ms); through SDL's own PipeWire driver they never
// were. There that driver is taken first, unless the player chose a driver; a PipeWire that SDL
// cannot take leaves SDL's own choice.
bool pipewirethere() {
  if (const char* chosen = std::getenv("SDL_AUDIODRIVER"); chosen && *chosen) return false;
  if (const char* remote = std::getenv("PIPEWIRE_REMOTE"); remote && *remote) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/pipewire-0").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool initaudio() {
  if (pipewirethere()) {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "pipewire", SDL_HINT_OVERRIDE);
    const bool ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (ok) return true;
  }
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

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

// libpulse does the same (a server it cannot reach, descriptors or memory that run out, a cookie
// it cannot read), in up to a hundred lines, from its own threads as well: its log is sent
// nowhere for as long as the program runs, before SDL loads it, unless the player asked for it
// (PULSE_LOG). Its log's own functions parse the target by name, so no layout of libpulse's is
// assumed.
void pulsequiet() {
  static const bool done = [] {
    if (std::getenv("PULSE_LOG")) return true;
    void* lib = dlopen("libpulse.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return true;  // (kept: SDL loads the same library)
    using parse = void* (*)(const char*);
    using set = int (*)(void*);
    using release = void (*)(void*);
    auto* p = reinterpret_cast<parse>(dlsym(lib, "pa_log_parse_target"));
    auto* s = reinterpret_cast<set>(dlsym(lib, "pa_log_set_target"));
    auto* r = reinterpret_cast<release>(dlsym(lib, "pa_log_target_free"));
    if (p && s && r)
      if (void* none = p("null")) {
        s(none);
        r(none);
      }
    return true;
  }();
  (void)done;
}

}  // namespace

// Shared by the game and the card's thread; the thread holds it for as long as it runs, so
// that a thread let go at the end (and SDL's callback, should its card still be open) never
// sees it go.
struct Audio::Card {
  Card(Clock::time_point z, int volume, Micros slack) : zero(z), playback(volume, slack) {}

  void work();
  bool start();  // opens the card; only the thread calls these two
  void stop();
  static void callback(void* self, Uint8* stream, int len);

  const Clock::time_point zero;
  Playback playback;  // made now rather than in the card's first request
  SDL_AudioDeviceID device = 0;  // only the thread touches it

  std::mutex m;
  std::condition_variable cv;
  // What the game wants, and what the thread has done.
  bool wantopen = true, quit = false;
  bool tried = false;    // the first opening has been tried
  bool playing = false;  // the card is open and running
  bool done = false;     // the thread has closed everything and ends
  std::string error;     // why the first opening failed
};

Audio::~Audio() { close(); }

bool Audio::open(Clock::time_point zero, int volume, Micros slack, std::string& error) {
  close();
  // Set before the thread starts: a setting of the player's own stays.
  setenv("PULSE_LATENCY_MSEC", serverbuffer, 0);
  card_ = std::make_shared<Card>(zero, volume, slack);
  // A thread of SDL's own, which frees what SDL keeps for each thread when it ends.
  auto* held = new std::shared_ptr<Card>(card_);
  SDL_Thread* thread = SDL_CreateThread(
      [](void* p) {
        const std::unique_ptr<std::shared_ptr<Card>> card(static_cast<std::shared_ptr<Card>*>(p));
        (*card)->work();
        return 0;
      },
      "quazzles-sound", held);
  if (!thread) {
    delete held;
    error = SDL_GetError();
    card_.reset();
    return false;
  }
  SDL_DetachThread(thread);
  std::unique_lock<std::mutex> lock(card_->m);
  if (!card_->cv.wait_for(lock, firstwait, [&] { return card_->tried; })) {
    error = "the sound server has not answered yet";
    return false;
  }
  if (card_->playing) return true;
  error = card_->error;
  if (card_->done) {  // no sound at all on this machine: there is nothing to wait for
    lock.unlock();
    card_.reset();
  }
  return false;
}

void Audio::Card::work() {
  pulsequiet();
  alsaquiet(true);
  const bool subsystem = initaudio();
  alsaquiet(false);
  std::unique_lock<std::mutex> lock(m);
  if (!subsystem) {
    error = SDL_GetError();
    tried = done = true;
    cv.notify_all();
    return;
  }
  int failures = 0;
  auto retryat = Clock::now();
  while (!quit) {
    const auto now = Clock::now();
    if (wantopen && device == 0 && now >= retryat) {
      lock.unlock();
      alsaquiet(true);
      const bool ok = start();
      alsaquiet(false);
      lock.lock();
      if (!tried && !ok) error = SDL_GetError();
      tried = true;
      playing = ok;
      failures = ok ? 0 : failures + 1;
      retryat = Clock::now() + (failures <= quicktries ? retryquick : retryslow);
      cv.notify_all();
    } else if (!wantopen && device != 0) {
      playing = false;
      lock.unlock();
      stop();
      lock.lock();
    } else if (device != 0) {
      // A card whose server went away is stopped by SDL and never starts again by itself: it
      // is closed, and opened afresh as soon as the server is back.
      lock.unlock();
      const bool lost = SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED;
      if (lost) stop();
      lock.lock();
      if (lost) playing = false;
    }
    if (quit) break;
    auto wake = Clock::now() + lookevery;
    if (wantopen && device == 0 && retryat < wake) wake = retryat;
    cv.wait_until(lock, wake, [&] { return quit || wantopen != (device != 0); });
  }
  playing = false;
  lock.unlock();
  stop();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  lock.lock();
  done = true;
  cv.notify_all();
}

bool Audio::Card::start() {
  SDL_AudioSpec want{};
  want.freq = wavrate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(requestfor(SDL_GetCurrentAudioDriver()));
  want.callback = &Card::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // Whatever the card takes, SDL converts to it: the samples are always worked out at wavrate.
  playback.restart();
  device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) return false;
  // What the card was asked to hold: a request being played while the next is made, and the
  // sound server's buffer. A larger setting of the player's own makes the server take far more
  // at first, which the lead does not follow.
  const char* driver = SDL_GetCurrentAudioDriver();
  const bool pulse = driver && std::strcmp(driver, "pulseaudio") == 0;
  playback.bound(have.samples,
                 static_cast<Micros>(have.samples) * 1'000'000 / std::max(have.freq, 1) +
                     (pulse ? serverbuffered : 0));
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void Audio::Card::stop() {
  if (device == 0) return;
  SDL_CloseAudioDevice(device);  // waits for the card's last request to be served
  device = 0;
}

void Audio::suspend() {
  if (!card_ || !card_->playback.quiet()) return;
  std::lock_guard<std::mutex> lock(card_->m);
  card_->wantopen = false;
  card_->cv.notify_all();
}

void Audio::resume() {
  if (!card_) return;
  std::lock_guard<std::mutex> lock(card_->m);
  card_->wantopen = true;
  card_->cv.notify_all();
}

bool Audio::close() {
  if (!card_) return true;
  auto card = std::move(card_);
  // What the game played last is let sound out first (a lead and a quarter second at most),
  // if a card is playing it, and no signal has asked the program to stop.
  bool playing = false;
  {
    std::lock_guard<std::mutex> lock(card->m);
    playing = card->playing && card->wantopen;
  }
  if (playing) {
    const auto until =
        Clock::now() + std::chrono::microseconds(card->playback.lead() + 250'000);
    while (!card->playback.quiet() && Clock::now() < until && stopsignal() == 0)
      std::this_thread::sleep_for(milliseconds(2));
  }
  std::unique_lock<std::mutex> lock(card->m);
  card->quit = true;
  card->cv.notify_all();
  // A thread stuck in the sound server is let go: it holds the card itself, and the program
  // ends without it.
  return card->cv.wait_for(lock, closewait, [&] { return card->done; });
}

void Audio::add(const Change& c) {
  if (card_) card_->playback.add(c);  // no sound: nothing to play
}

void Audio::Card::callback(void* self, Uint8* stream, int len) {
  auto* c = static_cast<Card*>(self);
  using namespace std::chrono;
  const Micros now = duration_cast<microseconds>(Clock::now() - c->zero).count();
  c->playback.pull(now, reinterpret_cast<std::int16_t*>(stream),
                   len / static_cast<int>(sizeof(std::int16_t)));
}

}  // namespace qz::platform
