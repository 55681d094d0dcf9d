// The web page: the game's clock runs with the page's, and while the game waits (in delay, in
// getch, in the frame's own wait) it yields to the browser (Asyncify), which meanwhile shows
// the picture at the display's refresh, takes in keys and plays the speaker. The page's script
// (page/*.js) does the browser's side; this file is the game's side of it.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "platform/backends/web/page_keys.h"
#include "platform/core/backend.h"
#include "platform/core/pad.h"
#include "platform/core/runtime.h"
#include "platform/core/screen/screen.h"
#include "platform/core/speaker_render.h"
#include "platform/core/typematic.h"
#include "platform/harness/options.h"
#include "platform/harness/outfile.h"
#include "platform/host.h"

// What the page's script gives the game (page/game.js, the object qzpage).
// clang-format off
EM_JS(void, qz_page_open, (int volume, double zero, double lead), {
  qzpage.open(volume, zero, lead);
});
// The page's time in ms as the game's clock reads it: it stands still while the page is held.
EM_JS(double, qz_page_now, (), { return qzpage.now(); });
EM_JS(void, qz_page_tone, (double t, int hz), { qzpage.tone(t, hz); });
EM_JS(void, qz_page_present, (double changes), { qzpage.present(changes); });
EM_JS(void, qz_page_frame, (double frame), { qzpage.frame(frame); });
EM_JS(void, qz_page_actionkeys, (int left, int right, int thrust, int reverse, int hyper, int fire), {
  qzpage.actionkeys([left, right, thrust, reverse, hyper, fire]);
});
EM_JS(void, qz_page_finish, (), { qzpage.finish(); });
// What the game is doing, for the touch buttons it wants: 0 the menu and its screens, 1 a game,
// 2 the pause of a game.
EM_JS(void, qz_page_mode, (int mode), { qzpage.mode(mode); });
// Sleeps for ms (0: only lets the browser have its turn; -1: until woken); with forkey a key
// wakes it sooner.
EM_JS(void, qz_page_sleep, (double ms, int forkey), {
  return Asyncify.handleSleep(function(wake) { qzpage.sleep(ms, forkey, wake); });
});
// The next key event, oldest first: 0 when there is none.
EM_JS(int, qz_page_nextkey, (char* key, int keylen, char* code, int codelen, double* stamp), {
  return qzpage.nextkey(key, keylen, code, codelen, stamp);
});
// The next change of a game controller, oldest first: 0 when there is none, 1 for its buttons
// (bit i the standard mapping's button i) and its left stick, 2 when it has gone.
EM_JS(int, qz_page_nextpad, (int* index, int* pressed, double* x, double* stamp), {
  return qzpage.nextpad(index, pressed, x, stamp);
});
// A frame has read the key `code` (not 0).
EM_JS(void, qz_page_keyread, (double frame, int code), { qzpage.keyread(frame, code); });
EM_JS(int, qz_page_restartasked, (), { return qzpage.restartasked() ? 1 : 0; });
EM_JS(int, qz_page_audioready, (), { return qzpage.audioready() ? 1 : 0; });
EM_JS(void, qz_page_audioidle, (int idle), { qzpage.audioidle(idle); });
// Hands samples first..first+count-1 of the game's clock (at wavrate) to the page's audio.
EM_JS(void, qz_page_audio, (const std::int16_t* samples, int count, double first), {
  qzpage.audio(samples, count, first);
});
// clang-format on

namespace qz::platform {
namespace {

constexpr Micros forever = std::numeric_limits<Micros>::max();
// The game's clock may fall this far behind the page's before it is moved on: a wait that ends
// a little late still lasts exactly what the game asked. It stays inside the audio's lead, so
// no sample is handed too late.
constexpr Micros slack = 25'000;
// While a key script plays the game, its clock keeps the script's own time, a headless run's,
// through the browser's stalls (up to this long), and makes up for them: a replay is the
// recorded game to the sample.
constexpr Micros scriptslack = 1'000'000;
// A wait shorter than this is not slept (the browser's timers are not finer): the clock runs
// ahead of the page's by at most this much, and the next wait that is slept makes it up.
constexpr Micros ahead = 4'000;
// The game lets the browser have its turn at least this often, even when it never waits.
constexpr Micros yieldevery = 16'000;
// The audio: what is played lags the game's clock by this much, and the samples are worked out
// at least this often while a tone sounds, each stretch once every change in it is known.
constexpr Micros lead = 40'000;
constexpr Micros audioevery = 20'000;
// A game that has waited this long for a key lets the page's audio stop until the key comes.
constexpr Micros idleaudio = 1'000'000;
// A sample is settled once the changes up to this much after it are known (the renderer's
// filter looks that far ahead).
constexpr Micros settle = 2'000;
// A controller's own time of a change is taken only this far back.
constexpr Micros padtrust = 100'000;

Micros pagetime() { return static_cast<Micros>(qz_page_now() * 1000.0); }

class Page final : public Backend {
 public:
  explicit Page(const Options& o) : volume_(o.volume), stream_(wavrate, o.volume) {
    zero_ = pagetime();
    qz_page_open(volume_, static_cast<double>(zero_) / 1000.0,
                 static_cast<double>(lead) / 1000.0);
  }
  ~Page() override { finish(); }

  Micros now() const override { return now_; }
  void waituntil(Micros t) override;
  void poll() override { pump(); }
  bool waitkey() override;
  void speakerchanged() override;
  void framebegun(long long frame) override;
  void keyread(long long frame) override;
  void frameended(long long frame) override;
  void finish() override;

 private:
  Micros real() const { return pagetime() - zero_; }
  void wait(Micros until, bool forkey);
  void pump();
  void sleep(Micros wake, bool forkey);
  bool typing() const { return runtime().script.done(); }
  void sound(Micros settled);
  bool sounding() const;
  void mode(int m);

  Micros zero_ = 0, now_ = 0;
  Micros lastyield_ = 0;
  int volume_;
  Typematic typematic_;  // the keyboard's and the controllers': the last one pressed repeats
  Pads pads_;
  std::uint64_t presented_ = ~std::uint64_t{0};
  // The audio: the speaker's samples, made by the one renderer of every output; its read
  // position is the next sample to hand to the page, on the game's clock.
  SpeakerStream stream_;
  bool audio_ = false;
  std::vector<std::int16_t> samples_;
  std::array<int, 6> actionkeys_{};
  bool finished_ = false;
  bool idle_ = false;  // the page's audio is stopped while the game waits for a key
  bool ingame_ = false;  // a game is going on: its frames have begun and it has not ended
  int mode_ = -1;
};

void Page::waituntil(Micros t) {
  if (t > now_) {
    wait(t, false);
  } else {
    pump();
    if (real() - lastyield_ >= yieldevery) sleep(0, false);
  }
  now_ = std::max({now_, t, real() - (typing() ? slack : scriptslack)});
}

bool Page::waitkey() {
  // Only the pause waits for a key in a game; the menu and its screens wait between games.
  mode(ingame_ ? 2 : 0);
  wait(forever, true);
  if (idle_) {
    idle_ = false;
    qz_page_audioidle(0);
  }
  now_ = std::max(now_, real());
  return true;
}

void Page::wait(Micros until, bool forkey) {
  const Micros began = real();
  for (;;) {
    pump();
    if (forkey && runtime().keyboard.waiting()) return;
    const Micros r = real();
    // Every change still to come is made at the end of the wait or after, when the game's
    // clock reads until (or, waiting for a key, the page's time then).
    sound(forkey ? std::max(now_, r) : until);
    if (!forkey && until - r < ahead) {
      if (r - lastyield_ >= yieldevery) sleep(0, false);
      return;
    }
    // Nothing else wakes the game: a key, a dropped recording or a restart wake it themselves.
    Micros wake = until;
    if (sounding()) wake = std::min(wake, r + audioevery);
    if (forkey && audio_ && !idle_) {
      if (r - began >= idleaudio && !sounding()) {
        idle_ = true;
        qz_page_audioidle(1);
      } else {
        wake = std::min(wake, began + idleaudio);
      }
    }
    if (auto rep = typematic_.next()) wake = std::min(wake, *rep);
    sleep(wake, forkey);
  }
}

// Sleeps until the page's time reads `wake` (forever: until woken), or only lets the browser
// have its turn when that time has come.
void Page::sleep(Micros wake, bool forkey) {
  const double ms =
      wake == forever ? -1.0 : static_cast<double>(std::max<Micros>(wake - real(), 0)) / 1000.0;
  // The page shows what the game has drawn: it is whole whenever the game waits.
  const std::uint64_t changes = screenchanges();
  if (changes != presented_) {
    qz_page_present(static_cast<double>(changes));
    presented_ = changes;
  }
  qz_page_sleep(ms, forkey ? 1 : 0);
  lastyield_ = real();
}

void Page::pump() {
  // A recording dropped onto the page ends this run; the page starts the next with it.
  if (qz_page_restartasked()) throw host::Left(0);
  auto& kb = runtime().keyboard;
  char key[64], code[64];
  double stamp = 0;
  while (int flags = qz_page_nextkey(key, sizeof key, code, sizeof code, &stamp)) {
    const Micros at = static_cast<Micros>(stamp * 1000.0) - zero_;
    if (typing()) typematic_.repeat(at, kb);
    const PageKey k = pagekey(key, code, flags);
    if (k.release) {
      typematic_.release(k.id);
      continue;
    }
    if (k.ignored) continue;  // the browser's own repeat, a modifier, a shortcut
    typematic_.stop();        // the key that repeats is the last one pressed, as on a PC
    if (k.pc && typing()) typematic_.press(k.id, k.pc->code, k.pc->extended, at, kb);
  }
  // The game controllers, as the page found them at the display's refresh. Their own time of
  // a change is taken when it is recent: a browser may leave it standing.
  int pad = 0, pressed = 0;
  double x = 0;
  while (int what = qz_page_nextpad(&pad, &pressed, &x, &stamp)) {
    const Micros r = real();
    const Micros at = std::clamp(static_cast<Micros>(stamp * 1000.0) - zero_, r - padtrust, r);
    if (typing()) typematic_.repeat(at, kb);
    if (what == 2)
      pads_.remove(pad, typematic_);
    else
      pads_.update(pad, standardpad(static_cast<std::uint32_t>(pressed), x), at,
                   {kb, typematic_, typing()});
  }
  if (typing())
    typematic_.repeat(real(), kb);
  else
    typematic_.stop();
}

void Page::keyread(long long frame) {
  if (k != 0) qz_page_keyread(static_cast<double>(frame), k);
}

void Page::speakerchanged() {
  const auto& line = runtime().speaker.timeline();
  if (line.empty()) return;
  stream_.add(line.back());
  qz_page_tone(static_cast<double>(line.back().t), line.back().hz);
}

void Page::framebegun(long long frame) {
  ingame_ = true;
  mode(1);
  qz_page_frame(static_cast<double>(frame));
  // The touch buttons type the keys the game has been told to use.
  const std::array<int, 6> keys = {keyleft, keyright, keythrust, keyreverse, keyhyper, keyfire};
  if (keys != actionkeys_) {
    actionkeys_ = keys;
    qz_page_actionkeys(keys[0], keys[1], keys[2], keys[3], keys[4], keys[5]);
  }
}

void Page::frameended(long long) {
  if (endofgame == 1) ingame_ = false;  // the game is over, and the menu comes next
}

void Page::mode(int m) {
  if (m == mode_) return;
  mode_ = m;
  qz_page_mode(m);
}

// The speaker: the samples up to `settled` (less the renderer's reach) are final, and go to the
// page's audio, which plays them `lead` behind the game's clock.
void Page::sound(Micros settled) {
  if (volume_ <= 0) return;
  const auto position = [](Micros t) { return static_cast<double>(t) * wavrate / 1e6; };
  const double playing = position(real() - lead);
  if (!audio_) {
    if (!qz_page_audioready()) return;
    audio_ = true;  // the page's audio has started: play from what is due now, as it sounds
    stream_.startat(std::max(std::floor(playing), 0.0));
  }
  // Samples far behind what is being played are not worth working out (after a stall); while
  // the speaker is silent the stream catches up unheard.
  if (stream_.position() < playing - wavrate / 10.0)
    stream_.moveto(stream_.quietto(std::floor(playing - wavrate / 10.0)));
  const double to = std::floor(position(settled - settle));
  const int n = static_cast<int>(to - stream_.position());
  if (n <= 0) return;
  const double first = stream_.position();
  samples_.clear();
  stream_.pull(samples_, n);
  qz_page_audio(samples_.data(), n, first);
}

bool Page::sounding() const {
  if (!audio_) return false;
  // A silence sounds on until the cone has settled.
  return !stream_.quiet(stream_.position(), stream_.position() + 2.0 * stream_.reach());
}

void Page::finish() {
  if (finished_) return;
  finished_ = true;
  sound(now_ + settle);
  qz_page_present(static_cast<double>(screenchanges()));
  qz_page_finish();
}

}  // namespace

std::unique_ptr<Backend> makepage(const Options& options, std::string&) {
  return std::make_unique<Page>(options);
}

// The page has no PNG writer of its own: it saves its canvas with the browser's.
bool writepng(const std::string& path, std::string& error) {
  error = path + ": the page saves its screen as the browser's download";
  return false;
}
bool writepng(OutFile& out, std::string& error) {
  out.discard();
  error = "the page saves its screen as the browser's download";
  return false;
}

}  // namespace qz::platform
