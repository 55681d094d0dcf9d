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
#include "platform/core/safepoint.h"
#include "platform/core/screen/screen.h"
#include "platform/core/state.h"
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
// The game kept in the browser's storage: whether this run's games may be kept (not a replay),
// and the kept game this run takes up, if any (copied to buf; with no buf, its length).
EM_JS(int, qz_page_keeps, (), { return qzpage.keeps() ? 1 : 0; });
EM_JS(int, qz_page_takeup, (std::uint8_t* buf, int len), { return qzpage.takeup(buf, len); });
// The kept game is back where it was: the page holds until a key.
EM_JS(void, qz_page_takenup, (), { qzpage.takenup(); });
// The kept game cannot be taken up, for `why`; with again, this run ends and a fresh one starts.
EM_JS(void, qz_page_refusedkept, (const char* why, int again), {
  qzpage.refusedkept(UTF8ToString(why), again);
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

// A kept game: its seal, then the last safe point's log with the game's time there after its
// moment. A later build reads every earlier format.
constexpr char keptmagic[8] = {'Q', 'Z', 'P', 'A', 'G', 'E', '\n', '\0'};
constexpr std::uint32_t keptformat = 1;
// The most a kept game's moment may take.
constexpr std::size_t mostmoment = 1 << 20;

class Page final : public Backend {
 public:
  explicit Page(const Options& o) : volume_(o.volume), stream_(wavrate, o.volume) {
    zero_ = pagetime();
    qz_page_open(volume_, static_cast<double>(zero_) / 1000.0,
                 static_cast<double>(lead) / 1000.0);
    keeps_ = qz_page_keeps() != 0;
    if (const int n = qz_page_takeup(nullptr, 0); n > 0) {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
      qz_page_takeup(bytes.data(), n);
      takeup(bytes);
    }
    current = this;
  }
  ~Page() override {
    current = nullptr;
    finish();
  }
  // The game as the page keeps it, as [length, 4 bytes][the kept game]: null when there is
  // nothing to keep (not yet at a safe point, a replay, or on the way back to a kept game),
  // and of length 0 when the game is as a fresh start has it (the menu, nothing typed).
  const std::uint8_t* keep();
  static Page* current;

  Micros now() const override { return now_; }
  void waituntil(Micros t) override;
  void poll() override { pump(); }
  bool waitkey() override;
  void speakerchanged() override;
  void safepoint(std::span<const std::uint8_t> way) override;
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
  void takeup(std::span<const std::uint8_t> kept);
  [[noreturn]] void astray();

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
  // The game as the page keeps it: the last safe point and the keys since. While a kept game
  // is taken up the run is silent (nothing drawn, timed or heard) up to its safe point.
  bool keeps_ = false;
  bool silent_ = false;
  bool replaying_ = false;  // the kept game's keys since its safe point are coming in again
  SafePointLog log_;
  std::vector<std::uint8_t> kept_;
};

Page* Page::current = nullptr;

void Page::waituntil(Micros t) {
  if (silent_) {  // on the way to a kept game's safe point nothing takes time
    now_ = std::max(now_, t);
    return;
  }
  if (t > now_) {
    wait(t, false);
  } else {
    pump();
    if (real() - lastyield_ >= yieldevery) sleep(0, false);
  }
  now_ = std::max({now_, t, real() - (typing() ? slack : scriptslack)});
}

bool Page::waitkey() {
  if (silent_) {
    if (!log_.typeway()) astray();
    return true;
  }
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
  if (silent_) return;
  // A recording dropped onto the page ends this run; the page starts the next with it.
  if (qz_page_restartasked()) throw host::Left(0);
  auto& kb = runtime().keyboard;
  // A kept game taken up: the keys it took after its safe point come in again at their times.
  if (replaying_) {
    log_.replay(std::numeric_limits<std::uint32_t>::max(), 0, now_);
    replaying_ = log_.due() != nullptr;
  }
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
  if (keeps_) {
    // Later than any key still to come again, so that the log stays in order.
    const Micros t = log_.typedlog.empty() ? now_ : std::max(now_, log_.typedlog.back().t);
    log_.note(0, 0, t);
  }
}

// Live, the game's moment is kept; taking a kept game up, the safe point its way leads to is
// where it is put back, and the page is held there until a key.
void Page::safepoint(std::span<const std::uint8_t> way) {
  if (silent_) {
    switch (log_.arrive(way)) {
      case SafePointLog::Arrival::notyet: return;
      case SafePointLog::Arrival::astray: astray();
      case SafePointLog::Arrival::here: break;
    }
    StateReader r = log_.putback();
    const Micros t = r.i64();
    if (r.bad() || t < 0) astray();
    silent_ = false;
    replaying_ = log_.due() != nullptr;
    qz_page_takenup();  // the page's clock stands still from here until a key
    zero_ = pagetime() - t;
    now_ = lastyield_ = t;
    // The sound goes on from the speaker as it stood.
    stream_ = SpeakerStream(wavrate, volume_);
    audio_ = idle_ = false;
    if (const auto& line = runtime().speaker.timeline(); !line.empty()) stream_.add(line.back());
    presented_ = ~std::uint64_t{0};
    return;
  }
  if (!keeps_) return;
  // A key not yet in again comes before the game goes past this place.
  if (replaying_) log_.replay(std::numeric_limits<std::uint32_t>::max(), 0, forever);
  replaying_ = false;
  StateWriter w = log_.keep(way);
  w.i64(now_);
}

const std::uint8_t* Page::keep() {
  if (!keeps_ || silent_ || log_.moment.empty()) return nullptr;
  std::vector<std::uint8_t>& b = kept_;
  b.clear();
  StateWriter w(b);
  w.u32(0);  // the length, once known
  if (log_.way.empty() && log_.typedlog.empty()) return b.data();
  writeseal(w, keptmagic, keptformat, QZ_VERSION);
  log_.write(w);
  const std::size_t used = b.size() - 4;
  for (std::size_t i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(used >> (8 * i));
  closeseal({b.data() + 4, used});
  return b.data();
}

// A kept game is read and checked before anything of the game is touched; one this build
// cannot read is set aside, saying why, and the run starts at the menu.
void Page::takeup(std::span<const std::uint8_t> kept) {
  const auto refuse = [](const char* why) { qz_page_refusedkept(why, 0); };
  const Seal seal = readseal(kept, keptmagic);
  if (seal.format == 0) return refuse("it is not a kept game of this page");
  if (seal.format > keptformat) return refuse("it was kept by a later version of the page");
  if (seal.format != keptformat) return refuse("it is of a format no version of the page wrote");
  if (!seal.fits || seal.used != kept.size()) return refuse("it is cut short");
  if (!seal.holds) return refuse("it is damaged");
  StateReader r(kept);
  std::uint8_t head[sealsize];
  r.bytes(head, sizeof head);
  log_.read(r, mostmoment, 0);
  if (r.bad() || r.offset() != seal.used) {
    log_ = SafePointLog{};
    return refuse("its contents are damaged");
  }
  silent_ = true;
}

// The kept game's way does not lead back to its moment: this run ends, and a fresh one begins.
void Page::astray() {
  silent_ = false;
  qz_page_refusedkept("it does not lead back to a moment of the game", 1);
  throw host::Left(0);
}

void Page::keyread(long long frame) {
  if (k != 0 && !silent_) qz_page_keyread(static_cast<double>(frame), k);
}

void Page::speakerchanged() {
  const auto& line = runtime().speaker.timeline();
  if (line.empty() || silent_) return;
  stream_.add(line.back());
  qz_page_tone(static_cast<double>(line.back().t), line.back().hz);
}

void Page::framebegun(long long frame) {
  ingame_ = true;
  if (silent_) return;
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

// What the page's script calls to keep the game, whenever the game sleeps.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* qz_page_keep() {
  return Page::current ? Page::current->keep() : nullptr;
}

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
