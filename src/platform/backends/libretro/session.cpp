#include "platform/backends/libretro/session.h"

#include <libretro.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "game/game.h"
#include "game/game_state.h"
#include "platform/core/keyboard.h"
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
    const auto& line = runtime().speaker.timeline();
    if (!line.empty()) s_.stream_.add(line.back());
  }

 private:
  Session& s_;
};

namespace {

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
  stream_.setcone(saved.cone);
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
  stream_.jumpto(-soundlag(stream_));
  game_ = std::make_unique<Handover>([this] {
    try {
      qz::main();
    } catch (const host::Left&) {
    }
    ended_ = true;
  });
  game_->resume();  // up to its first wait (a state's runs are played again on the way)
  if (runs_ > 0) stream_.jumpto(static_cast<double>(runs_ * samplesperrun) - soundlag(stream_));
}

// What the frontend gives between runs is kept for the next run; the game takes it up at that
// run's start.
void Session::key(bool down, std::uint32_t keycode, std::uint32_t character,
                  std::uint16_t modifiers) {
  Input in{static_cast<std::uint32_t>(runs_), down ? Input::keydown : Input::keyup};
  in.bits = modifiers;
  in.keycode = keycode;
  in.character = character;
  record_.push_back(in);
}

void Session::pad(int port, std::uint16_t buttons, std::int16_t stickx) {
  if (port < 0 || port >= ports) return;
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
  if (begun_ >= until_) game_->yield();
  const std::uint64_t k = begun_++;
  const Micros at = runstart(k);
  now_ = std::max(now_, at);
  while (applied_ < record_.size() && record_[applied_].run <= k) apply(record_[applied_++], at);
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
  while (t > end_) {
    now_ = std::max(now_, end_);
    nextrun();
  }
  now_ = std::max(now_, t);
}

void Session::poll() { typematic_.repeat(now_, runtime().keyboard); }

bool Session::waitkey() {
  auto& kb = runtime().keyboard;
  for (;;) {
    poll();
    if (kb.waiting()) return true;
    // A held key repeats while the game waits, at its own time in the run.
    if (auto r = typematic_.next(); r && *r > now_ && *r <= end_) {
      now_ = *r;
      continue;
    }
    now_ = std::max(now_, end_);
    nextrun();
  }
}

// The state, little-endian whatever the machine: a header, then the record.
namespace {

constexpr char magic[8] = {'Q', 'Z', 'S', 'T', 'A', 'T', 'E', '\n'};
constexpr std::uint32_t formatversion = 1;
constexpr std::size_t buildlen = 16;
constexpr std::size_t headerlen = 8 + 4 + buildlen + 4 + 4 + 8 + 8 + 8 + 4 + 4;
constexpr std::size_t inputlen = 16;

std::uint32_t fnv(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  std::uint32_t h = 2166136261u;
  for (auto part : {a, b})
    for (std::uint8_t c : part) h = (h ^ c) * 16777619u;
  return h;
}

struct Writer {
  std::uint8_t* p;
  void put(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) *p++ = static_cast<std::uint8_t>(v >> (8 * i));
  }
};

struct Reader {
  const std::uint8_t* p;
  std::uint64_t get(int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t{*p++} << (8 * i);
    return v;
  }
};

}  // namespace

std::size_t Session::statesize() const { return headerlen + record_.size() * inputlen; }

bool Session::save(std::span<std::uint8_t> out) const {
  const std::size_t size = statesize();
  if (out.size() < size) return false;
  Writer w{out.data()};
  std::memcpy(w.p, magic, 8);
  w.p += 8;
  w.put(formatversion, 4);
  char build[buildlen] = {};
  std::strncpy(build, QZ_VERSION, buildlen - 1);
  std::memcpy(w.p, build, buildlen);
  w.p += buildlen;
  w.put(settings_.seed, 4);
  w.put(static_cast<std::uint32_t>(settings_.framems), 4);
  w.put(runs_, 8);
  const SpeakerStream::Cone cone = stream_.cone();
  w.put(std::bit_cast<std::uint64_t>(cone.in), 8);
  w.put(std::bit_cast<std::uint64_t>(cone.out), 8);
  w.put(record_.size(), 4);
  std::uint8_t* sum = w.p;
  w.put(0, 4);
  for (const Input& in : record_) {
    w.put(in.run, 4);
    w.put(in.kind, 1);
    w.put(in.port, 1);
    w.put(in.bits, 2);
    w.put(in.keycode, 4);
    w.put(in.kind == Input::pad ? static_cast<std::uint16_t>(in.stickx) : in.character, 4);
  }
  Writer{sum}.put(fnv({out.data(), static_cast<std::size_t>(sum - out.data())},
                      {sum + 4, size - headerlen}),
                  4);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(size), out.end(), std::uint8_t{0});
  return true;
}

std::optional<Saved> Session::read(std::span<const std::uint8_t> state, std::string& error) {
  if (state.size() < headerlen || std::memcmp(state.data(), magic, 8) != 0) {
    error = "not a saved state of this game";
    return std::nullopt;
  }
  Reader r{state.data() + 8};
  const auto format = r.get(4);
  if (format != formatversion) {
    error = "a state of format " + std::to_string(format) + ", not " +
            std::to_string(formatversion);
    return std::nullopt;
  }
  char build[buildlen + 1] = {};
  std::memcpy(build, r.p, buildlen);
  r.p += buildlen;
  if (std::strncmp(build, QZ_VERSION, buildlen) != 0) {
    error = std::string("a state of version ") + build + ", not " + QZ_VERSION;
    return std::nullopt;
  }
  Saved saved;
  Settings& s = saved.settings;
  s.seed = static_cast<std::uint32_t>(r.get(4));
  const auto framems = r.get(4);
  const auto runs = r.get(8);
  SpeakerStream::Cone& cone = saved.cone;
  cone.in = std::bit_cast<double>(r.get(8));
  cone.out = std::bit_cast<double>(r.get(8));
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
