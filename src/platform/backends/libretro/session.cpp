#include "platform/backends/libretro/session.h"

#include <libretro.h>

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstring>

#include "game/game.h"
#include "game/game_state.h"
#include "platform/core/keyboard.h"
#include "platform/core/moment.h"
#include "platform/core/pckeys.h"
#include "platform/core/runtime.h"
#include "platform/core/screen/screen.h"
#include "platform/host.h"

namespace qz::platform::retro {

// The game's view of the session: its clock and its waits.
class Session::Clock final : public Backend {
 public:
  explicit Clock(Session& s) : s_(s) {}
  Micros now() const override { return s_.now_; }
  void waituntil(Micros t) override { s_.waituntil(t); }
  void poll() override { s_.poll(); }
  bool waitkey() override { return s_.waitkey(); }
  void speakerchanged() override {
    // While a state is taken up the stream already holds every change it will play.
    const auto& line = runtime().speaker.timeline();
    if (s_.mode_ == Mode::live && !line.empty()) s_.stream_.add(line.back());
  }
  void safepoint(std::span<const std::uint8_t> way) override { s_.safepoint(way); }

 private:
  Session& s_;
};

namespace {

// A state whose way does not lead a fresh start back to its safe point.
struct Astray {};

// The sound is handed over this many samples behind the game's clock: a sample is final only
// once every change that its band limit reaches is known, and a change can come at the very
// start of the next run.
int soundlag(const SpeakerStream& s) { return static_cast<int>(s.reach()) + 2; }

// The frontend's keys that type a PC code of their own.
std::optional<PcKey> specialkey(std::uint32_t keycode, std::uint16_t modifiers) {
  switch (keycode) {
    case RETROK_ESCAPE: return PcKey::escape;
    case RETROK_RETURN: case RETROK_KP_ENTER: return PcKey::enter;
    case RETROK_BACKSPACE: return PcKey::backspace;
    case RETROK_TAB: return PcKey::tab;
    case RETROK_UP: return PcKey::up;
    case RETROK_DOWN: return PcKey::down;
    case RETROK_LEFT: return PcKey::left;
    case RETROK_RIGHT: return PcKey::right;
    case RETROK_HOME: return PcKey::home;
    case RETROK_END: return PcKey::end;
    case RETROK_PAGEUP: return PcKey::pgup;
    case RETROK_PAGEDOWN: return PcKey::pgdn;
    case RETROK_INSERT: return PcKey::ins;
    case RETROK_DELETE: return PcKey::del;
    default: break;
  }
  if (keycode >= RETROK_F1 && keycode <= RETROK_F10)
    return static_cast<PcKey>(static_cast<int>(PcKey::f1) + static_cast<int>(keycode - RETROK_F1));
  // Without Num Lock the keypad is the cursor block.
  if (!(modifiers & RETROKMOD_NUMLOCK) && keycode >= RETROK_KP0 && keycode <= RETROK_KP_PERIOD)
    return keypadcursor(static_cast<int>(keycode - RETROK_KP0));
  return std::nullopt;
}

constexpr std::pair<unsigned, PadButton> padmap[] = {
    // The RetroPad's face buttons by where they sit, as a controller's are in the window.
    {RETRO_DEVICE_ID_JOYPAD_B, PadButton::south}, {RETRO_DEVICE_ID_JOYPAD_A, PadButton::east},
    {RETRO_DEVICE_ID_JOYPAD_Y, PadButton::west},  {RETRO_DEVICE_ID_JOYPAD_X, PadButton::north},
    {RETRO_DEVICE_ID_JOYPAD_LEFT, PadButton::left}, {RETRO_DEVICE_ID_JOYPAD_RIGHT, PadButton::right},
    {RETRO_DEVICE_ID_JOYPAD_L, PadButton::leftshoulder},
    {RETRO_DEVICE_ID_JOYPAD_R, PadButton::rightshoulder},
    {RETRO_DEVICE_ID_JOYPAD_START, PadButton::start},
    {RETRO_DEVICE_ID_JOYPAD_SELECT, PadButton::back},
};

}  // namespace

Session::Session(const Settings& s) : settings_(s), stream_(samplerate, 100) { start(); }

Session::Session(Saved saved)
    : settings_(saved.settings), record_(std::move(saved.record)), runs_(saved.runs),
      until_(saved.runs), stream_(samplerate, 100) {
  for (const Input& in : record_)
    if (in.kind == Input::pad) {
      givenbuttons_[in.port] = in.bits;
      givenstickx_[in.port] = in.stickx;
    }
  start();
  stream_.jumpto(static_cast<double>(runs_ * samplesperrun) - soundlag(stream_));
  stream_.setcone(saved.cone);
}

Session::Session(Snapshot&& snap)
    : settings_(snap.settings), mode_(Mode::silent), record_(std::move(snap.pending)),
      runs_(snap.runs), until_(snap.runs), typematic_(snap.typematic), pads_(snap.pads),
      buttons_(snap.buttons), stickx_(snap.stickx), givenbuttons_(snap.givenbuttons),
      givenstickx_(snap.givenstickx), lastdown_(snap.lastdown), stream_(snap.stream),
      ended_(snap.ended), log_(std::move(snap.log)) {
  start();
}

Session::~Session() {
  game_.reset();  // the game unwinds before the runtime it works on goes
  install(std::make_unique<Runtime>());
}

void Session::start() {
  qz::resetstate();
  resetscreen();
  auto rt = std::make_unique<Runtime>();
  rt->backend = std::make_unique<Clock>(*this);
  rt->seed = settings_.seed;
  rt->baseframe = Micros{settings_.framems} * 1000;
  rt->keephistory = false;
  install(std::move(rt));
  if (ended_) {
    // The program had left: what it showed last stays, and nothing runs.
    if (log_.putback().bad()) throw Astray{};
    mode_ = Mode::live;
    return;
  }
  if (mode_ != Mode::silent) stream_.jumpto(-soundlag(stream_));
  game_ = std::make_unique<Handover>([this] {
    try {
      qz::main();
    } catch (const host::Left&) {
    }
    ended_ = true;
  });
  // Up to the game's first wait: a snapshot's safe point and the keys after it, or a record's
  // runs, are played again on the way.
  game_->resume();
  if (mode_ != Mode::live) throw Astray{};  // the way or the keys did not lead where they said
}

// What the frontend gives between runs is kept for the next run; the game takes it up at that
// run's start.
void Session::key(bool down, std::uint32_t keycode, std::uint32_t character,
                  std::uint16_t modifiers) {
  if (ended_) return;  // nobody reads them any more
  Input in{static_cast<std::uint32_t>(runs_), down ? Input::keydown : Input::keyup};
  in.bits = modifiers;
  in.keycode = keycode;
  in.character = character;
  record_.push_back(in);
}

void Session::pad(int port, std::uint16_t buttons, std::int16_t stickx) {
  if (port < 0 || port >= ports || ended_) return;
  const auto p = static_cast<std::size_t>(port);
  if (givenbuttons_[p] == buttons && givenstickx_[p] == stickx) return;
  givenbuttons_[p] = buttons;
  givenstickx_[p] = stickx;
  Input in{static_cast<std::uint32_t>(runs_), Input::pad};
  in.port = static_cast<std::uint8_t>(port);
  in.bits = buttons;
  in.stickx = stickx;
  record_.push_back(in);
}

void Session::run(std::int16_t* samples) {
  until_ = runs_ + 1;
  if (!ended_) game_->resume();
  // Every change up to the end of this run is known: the sound up to a little before it is final.
  stream_.pull(samples, samplesperrun);
  runs_ += 1;
}

// The game has played the run under way to its end: it begins the next, and takes in what the
// frontend gave for it. Runs already played (a state loaded) are begun at once; otherwise the
// frontend has its turn first.
void Session::nextrun() {
  if (begun_ >= until_) {
    if (mode_ == Mode::replay) golive();  // the moment the state was saved at
    game_->yield();
  }
  const std::uint64_t k = begun_++;
  const Micros at = runstart(k);
  now_ = std::max(now_, at);
  if (mode_ == Mode::replay) {
    pump();
  } else {
    while (applied_ < record_.size() && record_[applied_].run <= k) apply(record_[applied_++], at);
    if (applied_ == record_.size()) {
      record_.clear();
      applied_ = 0;
    }
    log_.note(looks_, begun_, now_);
  }
  end_ = runstart(k + 1);
}

void Session::apply(const Input& in, Micros at) {
  auto& kb = runtime().keyboard;
  typematic_.repeat(at, kb);  // the repeats due before this input came
  if (in.kind == Input::pad) {
    buttons_[in.port] = in.bits;
    stickx_[in.port] = in.stickx;
    PadState st;
    for (auto [id, b] : padmap) st.down[static_cast<std::size_t>(b)] = (in.bits >> id) & 1;
    st.x = in.stickx / 32768.0;
    pads_.update(in.port, st, at, {kb, typematic_, true});
    return;
  }
  if (in.kind == Input::keyup) {
    typematic_.release(static_cast<int>(in.keycode));
    return;
  }
  // A key down: a key of the PC's own, or the character it types (with Ctrl, a control code).
  // A frontend may give the character in an event of its own after the key's; it belongs to
  // the key that went down last.
  std::optional<PcCode> pc;
  if (auto k = specialkey(in.keycode, in.bits)) {
    pc = pccode(*k);
  } else if ((in.bits & RETROKMOD_CTRL) && in.keycode >= 'a' && in.keycode <= 'z') {
    if (auto c = controlcode(static_cast<char32_t>(in.keycode))) pc = PcCode{*c, false};
  } else if (in.character != 0) {
    if (auto c = charcode(in.character)) pc = PcCode{*c, false};
  }
  std::uint32_t id = in.keycode;
  if (id == 0 && lastdown_) id = *lastdown_;
  if (in.keycode != 0) lastdown_ = in.keycode;
  if (!pc) return;  // a modifier, or a key whose character comes next
  typematic_.stop();  // the key that repeats is the last one pressed, as on a PC
  typematic_.press(static_cast<int>(id), pc->code, pc->extended, at, kb);
}

void Session::waituntil(Micros t) {
  if (mode_ == Mode::silent) {  // on the way to the safe point nothing takes time
    now_ = std::max(now_, t);
    return;
  }
  while (t > end_) {
    now_ = std::max(now_, end_);
    nextrun();
  }
  now_ = std::max(now_, t);
}

void Session::poll() {
  if (mode_ == Mode::silent) return;
  ++looks_;
  pump();
}

// Live, the held key repeats; taking a state up, the keys come in again as they came then:
// after the same look at the keyboard, in the same run, at the same time.
void Session::pump() {
  if (mode_ == Mode::live) {
    typematic_.repeat(now_, runtime().keyboard);
    log_.note(looks_, begun_, now_);
    return;
  }
  log_.replay(looks_, begun_, now_);
}

bool Session::waitkey() {
  auto& kb = runtime().keyboard;
  for (;;) {
    if (mode_ == Mode::silent) {
      // The way's next key, or the state lied about where its safe point is.
      if (!log_.typeway()) throw Astray{};
      return true;
    }
    pump();
    if (kb.waiting()) return true;
    if (const Typed* k = log_.due(); mode_ == Mode::replay && k) {
      // On to the time the next key came, or to the next run when it came in a later one.
      if (k->run <= begun_ && k->t > now_ && k->t <= end_) {
        now_ = k->t;
        continue;
      }
    } else if (mode_ == Mode::live) {
      // A held key repeats while the game waits, at its own time in the run.
      if (auto r = typematic_.next(); r && *r > now_ && *r <= end_) {
        now_ = *r;
        continue;
      }
    }
    now_ = std::max(now_, end_);
    nextrun();
  }
}

// Live, the game's moment is kept; on the way back to a state's safe point, the one the way
// leads to is where the state's moment is put back and its keys begin to come again.
void Session::safepoint(std::span<const std::uint8_t> way) {
  if (mode_ == Mode::silent) {
    switch (log_.arrive(way)) {
      case SafePointLog::Arrival::notyet: return;
      case SafePointLog::Arrival::astray: throw Astray{};
      case SafePointLog::Arrival::here: break;
    }
    StateReader r = log_.putback();
    now_ = r.i64();
    end_ = r.i64();
    begun_ = r.u64();
    if (r.bad() || begun_ > until_ || now_ > end_) throw Astray{};
    mode_ = Mode::replay;
    looks_ = 0;
    return;
  }
  if (mode_ == Mode::replay) return;  // the state's safe point was the last before its save
  StateWriter w = log_.keep(way);
  w.i64(now_);
  w.i64(end_);
  w.u64(begun_);
  looks_ = 0;
}

void Session::golive() {
  mode_ = Mode::live;
  log_.marknoted();
}

// The states, little-endian whatever the machine. Both formats begin with the same magic and
// the format's number.
namespace {

constexpr char magic[8] = {'Q', 'Z', 'S', 'T', 'A', 'T', 'E', '\n'};

// The first format: a header, then the record of every input since the start.
constexpr std::uint32_t recordformat = 1;
constexpr std::size_t buildlen = 16;
constexpr std::size_t headerlen = 8 + 4 + buildlen + 4 + 4 + 8 + 8 + 8 + 4 + 4;
constexpr std::size_t inputlen = 16;

std::uint32_t fnv(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  std::uint32_t h = 2166136261u;
  for (auto part : {a, b})
    for (std::uint8_t c : part) h = (h ^ c) * 16777619u;
  return h;
}

struct Reader {
  const std::uint8_t* p;
  std::uint64_t get(int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t{*p++} << (8 * i);
    return v;
  }
};

double asdouble(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The snapshot format: its seal, then the rest, each part at a fixed size, and zeros to
// statesize.
constexpr std::uint32_t snapshotformat = 2;

void putinput(StateWriter& w, const Input& in) {
  w.u32(in.run);
  w.u8(in.kind);
  w.u8(in.port);
  w.u16(in.bits);
  w.u32(in.keycode);
  w.u32(in.kind == Input::pad ? static_cast<std::uint16_t>(in.stickx) : in.character);
}

Input getinput(StateReader& r) {
  Input in{};
  in.run = r.u32();
  const std::uint8_t kind = r.u8();
  in.port = r.u8();
  in.bits = r.u16();
  in.keycode = r.u32();
  const std::uint32_t last = r.u32();
  r.check(kind == Input::keydown || kind == Input::keyup ||
          (kind == Input::pad && in.port < ports && last <= 0xffff));
  in.kind = static_cast<Input::Kind>(kind);
  if (in.kind == Input::pad)
    in.stickx = static_cast<std::int16_t>(static_cast<std::uint16_t>(last));
  else
    in.character = last;
  return in;
}

}  // namespace

std::uint32_t Session::format(std::span<const std::uint8_t> state) {
  return readseal(state, magic).format;
}

bool Session::save(std::span<std::uint8_t> out) const {
  if (out.size() < statesize) return false;
  std::vector<std::uint8_t>& b = scratch_;
  b.clear();
  b.reserve(statesize);
  StateWriter w(b);
  writeseal(w, magic, snapshotformat, QZ_VERSION);
  w.u32(settings_.seed);
  w.u32(static_cast<std::uint32_t>(settings_.framems));
  w.u64(runs_);
  w.u8(ended_ ? 1 : 0);
  log_.write(w);
  typematic_.save(w);
  pads_.save(w);
  for (std::size_t p = 0; p < ports; ++p) {
    w.u16(buttons_[p]);
    w.u16(static_cast<std::uint16_t>(stickx_[p]));
    w.u16(givenbuttons_[p]);
    w.u16(static_cast<std::uint16_t>(givenstickx_[p]));
  }
  w.u8(lastdown_ ? 1 : 0);
  w.u32(lastdown_.value_or(0));
  // The inputs given for the next run; a frontend that gives more between two runs than a
  // state has room for has given the rest after the save.
  const std::size_t pending = std::min(record_.size() - applied_, Snapshot::pendingroom);
  w.u8(static_cast<std::uint8_t>(pending));
  for (std::size_t i = 0; i < Snapshot::pendingroom; ++i)
    putinput(w, i < pending ? record_[applied_ + i] : Input{0, Input::keyup});
  stream_.save(w);
  const std::size_t used = b.size();
  if (used > statesize) return false;  // never: every part has a fixed size
  std::memcpy(out.data(), b.data(), used);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(used), out.end(), std::uint8_t{0});
  closeseal(out.first(used));
  return true;
}

std::unique_ptr<Snapshot> Session::readsnapshot(std::span<const std::uint8_t> state,
                                                std::string& error) {
  const Seal seal = readseal(state, magic);
  if (seal.format != snapshotformat) {
    error = "not a state of this format";
    return nullptr;
  }
  if (!seal.fits) {
    error = "the state is cut short";
    return nullptr;
  }
  const auto tail = state.subspan(seal.used);
  if (!seal.holds || std::any_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b != 0; })) {
    error = "the state is damaged";
    return nullptr;
  }
  StateReader body(state.subspan(0, seal.used));
  std::uint8_t skip[sealsize];
  body.bytes(skip, sizeof skip);
  auto snap = std::make_unique<Snapshot>();
  snap->settings.seed = body.u32();
  const std::uint32_t framems = body.u32();
  snap->runs = body.u64();
  const std::uint8_t ended = body.u8();
  body.check(framems >= 1 && framems <= 60'000 && ended <= 1);
  snap->settings.framems = static_cast<int>(framems);
  snap->ended = ended == 1;
  snap->log.read(body, statesize, snap->runs);
  snap->typematic.load(body);
  snap->pads.load(body);
  for (std::size_t p = 0; p < ports; ++p) {
    snap->buttons[p] = body.u16();
    snap->stickx[p] = static_cast<std::int16_t>(body.u16());
    snap->givenbuttons[p] = body.u16();
    snap->givenstickx[p] = static_cast<std::int16_t>(body.u16());
  }
  const std::uint8_t down = body.u8();
  const std::uint32_t lastdown = body.u32();
  body.check(down <= 1);
  if (down == 1) snap->lastdown = lastdown;
  const std::size_t pending = body.u8();
  body.check(pending <= Snapshot::pendingroom);
  for (std::size_t i = 0; i < Snapshot::pendingroom; ++i) {
    const Input in = getinput(body);
    if (i < pending) {
      body.check(in.run == snap->runs);
      snap->pending.push_back(in);
    }
  }
  snap->stream.load(body);
  if (body.bad() || snap->runs > std::numeric_limits<std::uint32_t>::max()) {
    error = "the state's contents are damaged";
    return nullptr;
  }
  return snap;
}

// A state of the first format.
std::optional<Saved> Session::read(std::span<const std::uint8_t> state, std::string& error) {
  if (state.size() < headerlen) {
    error = "the state is cut short";
    return std::nullopt;
  }
  Reader r{state.data() + 8};
  if (r.get(4) != recordformat) {
    error = "not a state of the first format";
    return std::nullopt;
  }
  r.p += buildlen;  // the version that wrote it: every build of the format plays alike
  Saved saved;
  Settings& s = saved.settings;
  s.seed = static_cast<std::uint32_t>(r.get(4));
  const auto framems = r.get(4);
  const auto runs = r.get(8);
  SpeakerStream::Cone& cone = saved.cone;
  cone.in = asdouble(r.get(8));
  cone.out = asdouble(r.get(8));
  const auto count = r.get(4);
  const auto sum = static_cast<std::uint32_t>(r.get(4));
  if (count > (state.size() - headerlen) / inputlen) {
    error = "the state is cut short";
    return std::nullopt;
  }
  const std::size_t body = count * inputlen;
  if (sum != fnv({state.data(), headerlen - 4}, {state.data() + headerlen, body})) {
    error = "the state is damaged";
    return std::nullopt;
  }
  if (framems < 1 || framems > 60'000 || runs > longestreplay) {
    error = "the state's settings are out of range";
    return std::nullopt;
  }
  s.framems = static_cast<int>(framems);
  saved.runs = runs;
  std::vector<Input>& record = saved.record;
  record.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    Input in{};
    in.run = static_cast<std::uint32_t>(r.get(4));
    const auto kind = r.get(1);
    in.port = static_cast<std::uint8_t>(r.get(1));
    in.bits = static_cast<std::uint16_t>(r.get(2));
    in.keycode = static_cast<std::uint32_t>(r.get(4));
    const auto last = static_cast<std::uint32_t>(r.get(4));
    const bool ordered = in.run <= runs && (record.empty() || in.run >= record.back().run);
    const bool known = kind == Input::keydown || kind == Input::keyup ||
                       (kind == Input::pad && in.port < ports && last <= 0xffff);
    if (!ordered || !known || !std::isfinite(cone.in) || !std::isfinite(cone.out)) {
      error = "the state's record is damaged";
      return std::nullopt;
    }
    in.kind = static_cast<Input::Kind>(kind);
    if (in.kind == Input::pad)
      in.stickx = static_cast<std::int16_t>(static_cast<std::uint16_t>(last));
    else
      in.character = last;
    record.push_back(in);
  }
  return saved;
}


}  // namespace qz::platform::retro
