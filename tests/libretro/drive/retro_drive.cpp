// A small libretro frontend of the tests' own: it loads a core with dlopen (LoadLibrary on
// Windows), drives it run by run with the keys and RetroPad buttons of a script, saves and loads
// states, and writes what the core gave (the last picture as PNG, every sample as raw 16-bit, a
// line for each run) so that the same drive can be compared between builds and machines. Every
// output is written byte for byte alike on every system. Plain C++, no SDL.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#include <libretro.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const usage =
    "usage: retro_drive [OPTION]... CORE SCRIPT RUNS OUTPREFIX\n"
    "Loads CORE (a .so; a .dll on Windows) with no content and calls retro_run RUNS times,\n"
    "doing before run N what SCRIPT ('-' for none) says for N, one action a line, in any order\n"
    "(those of one run in the file's order; # starts a comment):\n"
    "  N key NAME            NAME pressed before run N and let go before run N+1\n"
    "  N down NAME, N up NAME   pressed, let go (NAME: a character, or space esc enter\n"
    "                        backspace tab up down left right home end pgup pgdn ins del f1..f10\n"
    "                        kp0..kp9 shift ctrl; ^X is Ctrl with the letter X)\n"
    "  N pad PORT BUTTON down|up   a RetroPad button (a b x y l r start select left right up down)\n"
    "  N stick PORT X        the left stick across (-32768..32767)\n"
    "  N device PORT retropad|none   retro_set_controller_port_device\n"
    "  N save FILE           retro_serialize into FILE\n"
    "  N load FILE           retro_unserialize from FILE (a refusal is logged, the drive goes on)\n"
    "  N reset               retro_reset\n"
    "  N shot FILE           the picture as it stands, as PNG\n"
    "  N statetimes COUNT    times COUNT serialisations and loads of the state, logged\n"
    "  N loadcuts FILE FROM TO STEP   offers the first FROM, FROM+STEP, ... bytes of FILE\n"
    "                        (below TO), logging how many the core took\n"
    "  N loadflips FILE STEP offers FILE with one bit flipped, in every STEP-th byte\n"
    "  N ram OFFSET BYTE     sets that byte of the core's system memory\n"
    "  N burst COUNT         COUNT presses and releases of a key, from the keyboard callback\n"
    "  N unload              retro_unload_game (later runs and loads find no game)\n"
    "Writes OUTPREFIX.png (the last picture), OUTPREFIX.s16 (every sample, mono, 16-bit\n"
    "little-endian, at the core's rate), OUTPREFIX.runs (for each run: its number, the CRC-32\n"
    "of its picture and of its samples, and 'dupe' or 'new') and OUTPREFIX.log (the core's log,\n"
    "its input descriptors, refused loads, and 'shutdown N' when it asked to close at run N,\n"
    "after which no run is made).\n"
    "Options:\n"
    "  --var KEY=VALUE       a core option's value\n"
    "  --options-version N   the core options version offered (0: plain variables; default 1)\n"
    "  --no-dupe             the frontend does not take repeated pictures\n"
    "  --fixed-size          the frontend does not take states whose size changes\n"
    "  --split-characters    a key's character comes in an event of its own after the key's\n"
    "  --times FILE          the microseconds of each retro_run, one a line\n"
    "  --no-crc              the runs' lines without the CRCs of the pictures and samples\n"
    "  --keep-running        goes on with the runs after the core asked to close\n"
    "  --check-states        saves a state after every run and logs any that fails or whose\n"
    "                        size is not the first one's\n"
    "  --hidden-runs N       of every N runs the frontend shows the picture of the last only, as\n"
    "                        a frontend that runs ahead does\n"
    "Exit status: 0 done, 1 the core could not be loaded or started, 2 a bad command line or\n"
    "script.\n";

struct Action {
  long long run;
  std::string what;
  std::vector<std::string> args;
  int line;
};

// The frontend's state, as the core's callbacks see it.
struct Frontend {
  std::map<std::string, std::string> vars;
  unsigned optionsversion = 1;
  bool dupe = true, fixedsize = false, splitchars = false, checkstates = false, keeprunning = false,
       crcs = true;
  long long hiddenruns = 1;  // of every this many runs, the last is shown
  bool showing = true;       // this run's picture and sound are the frontend's
  std::FILE* log = nullptr;
  retro_keyboard_event_t keyboard = nullptr;
  std::array<std::uint16_t, 2> buttons{};
  std::array<std::int16_t, 2> stickx{};
  std::vector<std::uint32_t> picture;
  bool dupes = false;       // this run's picture was a dupe
  bool shutdown = false;
  unsigned width = 0, height = 0;
  std::vector<std::int16_t> runsamples;
  std::string varvalue;
} fe;

void logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(fe.log, format, args);
  va_end(args);
  std::fflush(fe.log);
}

void corelog(retro_log_level level, const char* format, ...) {
  static const char* const names[] = {"debug", "info", "warn", "error"};
  std::fprintf(fe.log, "%s: ", level <= RETRO_LOG_ERROR ? names[level] : "?");
  va_list args;
  va_start(args, format);
  std::vfprintf(fe.log, format, args);
  va_end(args);
  std::fflush(fe.log);
}

bool environment(unsigned cmd, void* data) {
  switch (cmd) {
    case RETRO_ENVIRONMENT_GET_CAN_DUPE: *static_cast<bool*>(data) = fe.dupe; return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
      return *static_cast<retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_XRGB8888;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
      static_cast<retro_log_callback*>(data)->log = &corelog;
      return true;
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME: return true;
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
      *static_cast<unsigned*>(data) = fe.optionsversion;
      return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS: {
      if (fe.optionsversion < 1) return false;
      for (auto* d = static_cast<const retro_core_option_definition*>(data); d->key; ++d)
        logf("option %s default %s\n", d->key, d->default_value ? d->default_value : "");
      return true;
    }
    case RETRO_ENVIRONMENT_SET_VARIABLES:
      for (auto* v = static_cast<const retro_variable*>(data); v->key; ++v)
        logf("variable %s: %s\n", v->key, v->value);
      return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
      auto* v = static_cast<retro_variable*>(data);
      auto it = fe.vars.find(v->key);
      if (it == fe.vars.end()) return false;
      fe.varvalue = it->second;
      v->value = fe.varvalue.c_str();
      return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE: *static_cast<bool*>(data) = false; return true;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
      fe.keyboard = static_cast<const retro_keyboard_callback*>(data)->callback;
      return true;
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
      for (auto* d = static_cast<const retro_input_descriptor*>(data); d->description; ++d)
        logf("input port %u device %u index %u id %u: %s\n", d->port, d->device, d->index, d->id,
             d->description);
      return true;
    case RETRO_ENVIRONMENT_GET_INPUT_BITMASKS: return true;
    case RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS:
      if (!fe.fixedsize) *static_cast<std::uint64_t*>(data) |= RETRO_SERIALIZATION_QUIRK_FRONT_VARIABLE_SIZE;
      return true;
    case RETRO_ENVIRONMENT_SHUTDOWN: fe.shutdown = true; return true;
    case RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE:
      *static_cast<int*>(data) = fe.showing ? 3 : 0;
      return true;
    default: return false;
  }
}

void video(const void* data, unsigned width, unsigned height, size_t pitch) {
  if (!fe.showing) return;  // a run made ahead: its picture is never shown
  if (!data) {
    fe.dupes = true;
    return;
  }
  fe.dupes = false;
  fe.width = width;
  fe.height = height;
  fe.picture.resize(static_cast<std::size_t>(width) * height);
  for (unsigned y = 0; y < height; ++y)
    std::memcpy(fe.picture.data() + static_cast<std::size_t>(y) * width,
                static_cast<const std::uint8_t*>(data) + y * pitch, width * 4);
}

size_t audiobatch(const std::int16_t* data, size_t frames) {
  for (size_t i = 0; i < frames; ++i) {
    if (data[2 * i] != data[2 * i + 1]) logf("error: the two channels differ\n");
    fe.runsamples.push_back(data[2 * i]);
  }
  return frames;
}

void audiosample(std::int16_t l, std::int16_t) { fe.runsamples.push_back(l); }
void inputpoll() {}
std::int16_t inputstate(unsigned port, unsigned device, unsigned index, unsigned id) {
  if (port >= 2) return 0;
  if (device == RETRO_DEVICE_JOYPAD) {
    if (id == RETRO_DEVICE_ID_JOYPAD_MASK) return static_cast<std::int16_t>(fe.buttons[port]);
    return id < 16 ? (fe.buttons[port] >> id) & 1 : 0;
  }
  if (device == RETRO_DEVICE_ANALOG && index == RETRO_DEVICE_INDEX_ANALOG_LEFT &&
      id == RETRO_DEVICE_ID_ANALOG_X)
    return fe.stickx[port];
  return 0;
}

std::uint32_t crc32(const void* data, std::size_t n, std::uint32_t crc = 0) {
  static std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

// An RGB PNG with the picture in stored (uncompressed) deflate blocks: needs no library.
bool writepng(const std::string& path) {
  auto be = [](std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
  };
  std::string raw;
  for (unsigned y = 0; y < fe.height; ++y) {
    raw.push_back(0);
    for (unsigned x = 0; x < fe.width; ++x) {
      const std::uint32_t c = fe.picture[static_cast<std::size_t>(y) * fe.width + x];
      raw.push_back(static_cast<char>(c >> 16));
      raw.push_back(static_cast<char>(c >> 8));
      raw.push_back(static_cast<char>(c));
    }
  }
  std::string z = "\x78\x01";
  for (std::size_t at = 0; at < raw.size() || at == 0;) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<char>(n & 0xff));
    z.push_back(static_cast<char>(n >> 8));
    z.push_back(static_cast<char>(~n & 0xff));
    z.push_back(static_cast<char>((~n >> 8) & 0xff));
    z.append(raw, at, n);
    at += n;
    if (n == 0) break;
  }
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  be(z, (b << 16) | a);
  std::string png = "\x89PNG\r\n\x1a\n";
  auto chunk = [&](const char* type, const std::string& body) {
    be(png, static_cast<std::uint32_t>(body.size()));
    std::string t = std::string(type, 4) + body;
    png += t;
    be(png, crc32(t.data(), t.size()));
  };
  std::string ihdr;
  be(ihdr, fe.width);
  be(ihdr, fe.height);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  chunk("IHDR", ihdr);
  chunk("IDAT", z);
  chunk("IEND", "");
  std::ofstream out(path, std::ios::binary);
  out << png;
  return static_cast<bool>(out.flush());
}

struct KeyName {
  unsigned keycode;
  std::uint32_t character;
  std::uint16_t modifiers;
};

std::optional<KeyName> keyname(const std::string& name) {
  static const std::map<std::string, unsigned> named = {
      {"space", RETROK_SPACE}, {"esc", RETROK_ESCAPE}, {"enter", RETROK_RETURN},
      {"backspace", RETROK_BACKSPACE}, {"tab", RETROK_TAB}, {"up", RETROK_UP},
      {"down", RETROK_DOWN}, {"left", RETROK_LEFT}, {"right", RETROK_RIGHT},
      {"home", RETROK_HOME}, {"end", RETROK_END}, {"pgup", RETROK_PAGEUP},
      {"pgdn", RETROK_PAGEDOWN}, {"ins", RETROK_INSERT}, {"del", RETROK_DELETE},
      {"shift", RETROK_LSHIFT}, {"ctrl", RETROK_LCTRL}};
  if (name.size() == 1 && name[0] > ' ' && name[0] < 127) {
    const char c = name[0];
    const bool upper = c >= 'A' && c <= 'Z';
    return KeyName{static_cast<unsigned>(upper ? c - 'A' + 'a' : c), static_cast<std::uint32_t>(c),
                   static_cast<std::uint16_t>(upper ? RETROKMOD_SHIFT : 0)};
  }
  if (name.size() == 2 && name[0] == '^' && name[1] >= 'a' && name[1] <= 'z')
    return KeyName{static_cast<unsigned>(name[1]), static_cast<std::uint32_t>(name[1] - 'a' + 1),
                   RETROKMOD_CTRL};
  if (auto it = named.find(name); it != named.end())
    return KeyName{it->second, it->second == RETROK_SPACE ? 32u : it->second == RETROK_ESCAPE ? 27u
                   : it->second == RETROK_RETURN ? 13u : 0u, 0};
  if (name.size() >= 2 && name[0] == 'f' && name.find_first_not_of("0123456789", 1) == std::string::npos) {
    const int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 15) return KeyName{static_cast<unsigned>(RETROK_F1 + n - 1), 0, 0};
  }
  if (name.size() == 3 && name.rfind("kp", 0) == 0 && name[2] >= '0' && name[2] <= '9')
    return KeyName{static_cast<unsigned>(RETROK_KP0 + (name[2] - '0')), 0, 0};
  return std::nullopt;
}

std::optional<unsigned> buttonname(const std::string& name) {
  static const std::map<std::string, unsigned> named = {
      {"a", RETRO_DEVICE_ID_JOYPAD_A}, {"b", RETRO_DEVICE_ID_JOYPAD_B},
      {"x", RETRO_DEVICE_ID_JOYPAD_X}, {"y", RETRO_DEVICE_ID_JOYPAD_Y},
      {"l", RETRO_DEVICE_ID_JOYPAD_L}, {"r", RETRO_DEVICE_ID_JOYPAD_R},
      {"start", RETRO_DEVICE_ID_JOYPAD_START}, {"select", RETRO_DEVICE_ID_JOYPAD_SELECT},
      {"left", RETRO_DEVICE_ID_JOYPAD_LEFT}, {"right", RETRO_DEVICE_ID_JOYPAD_RIGHT},
      {"up", RETRO_DEVICE_ID_JOYPAD_UP}, {"down", RETRO_DEVICE_ID_JOYPAD_DOWN}};
  if (auto it = named.find(name); it != named.end()) return it->second;
  return std::nullopt;
}

bool number(const std::string& s, long long lo, long long hi, long long& out) {
  try {
    std::size_t used = 0;
    out = std::stoll(s, &used);
    return used == s.size() && out >= lo && out <= hi;
  } catch (...) {
    return false;
  }
}

// Reads the script; false with "FILE:LINE: what" on a fault.
bool readscript(const std::string& path, std::vector<Action>& out, std::string& error) {
  if (path == "-") return true;
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot read";
    return false;
  }
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    auto fail = [&](const std::string& what) {
      error = path + ":" + std::to_string(line) + ": " + what;
      return false;
    };
    if (auto hash = text.find('#'); hash != std::string::npos && text.find_first_not_of(" \t") == hash)
      continue;
    std::istringstream words(text);
    std::string runword;
    if (!(words >> runword)) continue;
    Action a{0, "", {}, line};
    if (!number(runword, 0, 1LL << 40, a.run)) return fail("no run number: " + runword);
    if (!(words >> a.what)) return fail("no action after the run number");
    for (std::string w; words >> w;) a.args.push_back(w);
    const std::map<std::string, std::size_t> arity = {
        {"key", 1}, {"down", 1}, {"up", 1}, {"pad", 3}, {"stick", 2}, {"save", 1},
        {"load", 1}, {"reset", 0}, {"shot", 1}, {"statetimes", 1}, {"device", 2},
        {"loadcuts", 4}, {"loadflips", 2}, {"ram", 2}, {"burst", 1}, {"unload", 0}};
    auto it = arity.find(a.what);
    if (it == arity.end()) return fail("unknown action " + a.what);
    if (a.args.size() != it->second)
      return fail(a.what + " takes " + std::to_string(it->second) + " word(s)");
    long long n = 0;
    if ((a.what == "key" || a.what == "down" || a.what == "up") && !keyname(a.args[0]))
      return fail("unknown key " + a.args[0]);
    if (a.what == "pad" && (!number(a.args[0], 0, 1, n) || !buttonname(a.args[1]) ||
                            (a.args[2] != "down" && a.args[2] != "up")))
      return fail("pad PORT(0, 1) BUTTON down|up");
    if (a.what == "stick" && (!number(a.args[0], 0, 1, n) || !number(a.args[1], -32768, 32767, n)))
      return fail("stick PORT(0, 1) X(-32768..32767)");
    if (a.what == "device" && (!number(a.args[0], 0, 1, n) ||
                               (a.args[1] != "retropad" && a.args[1] != "none")))
      return fail("device PORT(0, 1) retropad|none");
    if (a.what == "statetimes" && !number(a.args[0], 1, 100000, n)) return fail("statetimes COUNT");
    if (a.what == "loadcuts" && (!number(a.args[1], 0, 1LL << 30, n) ||
                                 !number(a.args[2], 0, 1LL << 30, n) ||
                                 !number(a.args[3], 1, 1LL << 30, n)))
      return fail("loadcuts FILE FROM TO STEP");
    if (a.what == "loadflips" && !number(a.args[1], 1, 1LL << 30, n)) return fail("loadflips FILE STEP");
    if (a.what == "ram" && (!number(a.args[0], 0, 1LL << 30, n) || !number(a.args[1], 0, 255, n)))
      return fail("ram OFFSET BYTE(0..255)");
    if (a.what == "burst" && !number(a.args[0], 1, 100000, n)) return fail("burst COUNT");
    out.push_back(a);
    // A key typed is let go of before the next run.
    if (a.what == "key") out.push_back({a.run + 1, "up", a.args, line});
  }
  std::stable_sort(out.begin(), out.end(), [](const Action& x, const Action& y) { return x.run < y.run; });
  return true;
}

// The core's entry points this frontend calls, each as F(name).
#define QZ_CORE_FNS(F)                                                                     \
  F(retro_set_environment) F(retro_set_video_refresh) F(retro_set_audio_sample)            \
  F(retro_set_audio_sample_batch) F(retro_set_input_poll) F(retro_set_input_state)         \
  F(retro_init) F(retro_deinit) F(retro_api_version) F(retro_get_system_av_info)           \
  F(retro_load_game) F(retro_unload_game) F(retro_run) F(retro_reset)                      \
  F(retro_serialize_size) F(retro_serialize) F(retro_unserialize)                          \
  F(retro_set_controller_port_device) F(retro_get_memory_data) F(retro_get_memory_size)

struct Core {
  void* handle = nullptr;
#define QZ_CORE_FN(name) decltype(&::name) name = nullptr;
  QZ_CORE_FNS(QZ_CORE_FN)
#undef QZ_CORE_FN
};

#ifdef _WIN32
void* loadcore(const std::string& path, std::string& error) {
  HMODULE h = LoadLibraryA(path.c_str());
  if (!h) error = path + ": cannot load (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void*>(h);
}
void* corefunction(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
#else
void* loadcore(const std::string& path, std::string& error) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) error = dlerror();
  return h;
}
void* corefunction(void* handle, const char* name) { return dlsym(handle, name); }
#endif

bool open(Core& c, const std::string& path, std::string& error) {
  c.handle = loadcore(path, error);
  if (!c.handle) return false;
  bool ok = true;
#define QZ_CORE_FN(name)                                                    \
  c.name = reinterpret_cast<decltype(c.name)>(corefunction(c.handle, #name)); \
  if (!c.name) {                                                            \
    error = path + ": no " #name;                                           \
    ok = false;                                                             \
  }
  QZ_CORE_FNS(QZ_CORE_FN)
#undef QZ_CORE_FN
  return ok;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> pos;
  std::string timesfile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (a == "--help") {
      std::fputs(usage, stdout);
      return 0;
    } else if (a == "--var") {
      auto v = value();
      const auto eq = v ? v->find('=') : std::string::npos;
      if (eq == std::string::npos || eq == 0) {
        std::fprintf(stderr, "retro_drive: --var wants KEY=VALUE\n");
        return 2;
      }
      fe.vars[v->substr(0, eq)] = v->substr(eq + 1);
    } else if (a == "--options-version") {
      auto v = value();
      long long n = 0;
      if (!v || !number(*v, 0, 2, n)) {
        std::fprintf(stderr, "retro_drive: --options-version wants 0, 1 or 2\n");
        return 2;
      }
      fe.optionsversion = static_cast<unsigned>(n);
    } else if (a == "--no-dupe") {
      fe.dupe = false;
    } else if (a == "--no-crc") {
      fe.crcs = false;
    } else if (a == "--keep-running") {
      fe.keeprunning = true;
    } else if (a == "--check-states") {
      fe.checkstates = true;
    } else if (a == "--hidden-runs") {
      auto v = value();
      if (!v || !number(*v, 1, 8, fe.hiddenruns)) {
        std::fprintf(stderr, "retro_drive: --hidden-runs wants 1 to 8\n");
        return 2;
      }
    } else if (a == "--fixed-size") {
      fe.fixedsize = true;
    } else if (a == "--split-characters") {
      fe.splitchars = true;
    } else if (a == "--times") {
      auto v = value();
      if (!v) {
        std::fprintf(stderr, "retro_drive: --times wants a file\n");
        return 2;
      }
      timesfile = *v;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      std::fprintf(stderr, "retro_drive: unknown option %s\n%s", a.c_str(), usage);
      return 2;
    } else {
      pos.push_back(a);
    }
  }
  long long runs = 0;
  if (pos.size() != 4 || !number(pos[2], 0, 1LL << 40, runs)) {
    std::fputs(usage, stderr);
    return 2;
  }
  const std::string prefix = pos[3];
  std::vector<Action> script;
  std::string error;
  if (!readscript(pos[1], script, error)) {
    std::fprintf(stderr, "retro_drive: %s\n", error.c_str());
    return 2;
  }
  // Binary: a line ends in \n alone on Windows too.
  fe.log = std::fopen((prefix + ".log").c_str(), "wb");
  std::FILE* samples = std::fopen((prefix + ".s16").c_str(), "wb");
  std::FILE* runlines = std::fopen((prefix + ".runs").c_str(), "wb");
  std::FILE* times = timesfile.empty() ? nullptr : std::fopen(timesfile.c_str(), "wb");
  if (!fe.log || !samples || !runlines || (!timesfile.empty() && !times)) {
    std::fprintf(stderr, "retro_drive: cannot write the outputs %s.*\n", prefix.c_str());
    return 2;
  }

  Core core;
  if (!open(core, pos[0], error)) {
    std::fprintf(stderr, "retro_drive: %s\n", error.c_str());
    return 1;
  }
  core.retro_set_environment(&environment);
  core.retro_set_video_refresh(&video);
  core.retro_set_audio_sample(&audiosample);
  core.retro_set_audio_sample_batch(&audiobatch);
  core.retro_set_input_poll(&inputpoll);
  core.retro_set_input_state(&inputstate);
  core.retro_init();
  if (core.retro_api_version() != RETRO_API_VERSION || !core.retro_load_game(nullptr)) {
    std::fprintf(stderr, "retro_drive: %s: the core did not start\n", pos[0].c_str());
    return 1;
  }
  retro_system_av_info av{};
  core.retro_get_system_av_info(&av);
  logf("av %ux%u aspect %.4f fps %.2f rate %.0f\n", av.geometry.base_width, av.geometry.base_height,
       static_cast<double>(av.geometry.aspect_ratio), av.timing.fps, av.timing.sample_rate);

  auto key = [&](bool down, const std::string& name) {
    const KeyName k = *keyname(name);
    if (!fe.keyboard) return;
    if (down && fe.splitchars && k.character != 0) {
      fe.keyboard(true, k.keycode, 0, k.modifiers);
      fe.keyboard(true, 0, k.character, k.modifiers);
    } else {
      fe.keyboard(down, k.keycode, down ? k.character : 0, k.modifiers);
    }
  };
  std::size_t next = 0;
  int status = 0;
  for (long long run = 0; run < runs && (!fe.shutdown || fe.keeprunning); ++run) {
    for (; next < script.size() && script[next].run == run; ++next) {
      const Action& a = script[next];
      if (a.what == "key" || a.what == "down") {
        key(true, a.args[0]);
      } else if (a.what == "up") {
        key(false, a.args[0]);
      } else if (a.what == "pad") {
        const int port = std::stoi(a.args[0]);
        const unsigned bit = 1u << *buttonname(a.args[1]);
        fe.buttons[port] = static_cast<std::uint16_t>(a.args[2] == "down" ? fe.buttons[port] | bit
                                                                          : fe.buttons[port] & ~bit);
      } else if (a.what == "stick") {
        fe.stickx[std::stoi(a.args[0])] = static_cast<std::int16_t>(std::stoi(a.args[1]));
      } else if (a.what == "save") {
        std::vector<char> buf(core.retro_serialize_size());
        if (!core.retro_serialize(buf.data(), buf.size())) {
          logf("save refused at run %lld\n", run);
        } else {
          std::ofstream(a.args[0], std::ios::binary).write(buf.data(), static_cast<std::streamsize>(buf.size()));
          logf("saved %zu bytes at run %lld\n", buf.size(), run);
        }
      } else if (a.what == "load" || a.what == "loadcuts" || a.what == "loadflips") {
        std::ifstream in(a.args[0], std::ios::binary);
        std::string buf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && !in) {
          std::fprintf(stderr, "retro_drive: %s: cannot read\n", a.args[0].c_str());
          status = 2;
          break;
        }
        if (a.what == "loadcuts") {
          const std::size_t from = std::stoull(a.args[1]), to = std::stoull(a.args[2]),
                            step = std::stoull(a.args[3]);
          long long took = 0, offered = 0;
          for (std::size_t cut = from; cut < std::min(to, buf.size()); cut += step, ++offered)
            if (core.retro_unserialize(buf.data(), cut)) {
              ++took;
              logf("loadcuts: took the first %zu bytes\n", cut);
            }
          logf("loadcuts at run %lld: took %lld of %lld\n", run, took, offered);
          continue;
        }
        if (a.what == "loadflips") {
          const std::size_t step = std::stoull(a.args[1]);
          long long took = 0, offered = 0;
          for (std::size_t at = 0; at < buf.size(); at += step, ++offered) {
            const char bit = static_cast<char>(1 << (at % 8));
            buf[at] ^= bit;
            if (core.retro_unserialize(buf.data(), buf.size())) {
              ++took;
              logf("loadflips: took a flip at byte %zu\n", at);
            }
            buf[at] ^= bit;
          }
          logf("loadflips at run %lld: took %lld of %lld\n", run, took, offered);
          continue;
        }
        if (!core.retro_unserialize(buf.data(), buf.size()))
          logf("load refused at run %lld\n", run);
        else
          logf("loaded %zu bytes at run %lld\n", buf.size(), run);
      } else if (a.what == "device") {
        core.retro_set_controller_port_device(
            static_cast<unsigned>(std::stoi(a.args[0])),
            a.args[1] == "none" ? RETRO_DEVICE_NONE : RETRO_DEVICE_JOYPAD);
      } else if (a.what == "reset") {
        core.retro_reset();
      } else if (a.what == "unload") {
        core.retro_unload_game();
      } else if (a.what == "ram") {
        const std::size_t at = std::stoull(a.args[0]);
        auto* ram = static_cast<std::uint8_t*>(core.retro_get_memory_data(RETRO_MEMORY_SYSTEM_RAM));
        if (!ram || at >= core.retro_get_memory_size(RETRO_MEMORY_SYSTEM_RAM))
          logf("no system memory at %zu\n", at);
        else
          ram[at] = static_cast<std::uint8_t>(std::stoi(a.args[1]));
      } else if (a.what == "burst") {
        for (int i = std::stoi(a.args[0]); i > 0 && fe.keyboard; --i) {
          fe.keyboard(true, RETROK_RSHIFT, 0, RETROKMOD_SHIFT);
          fe.keyboard(false, RETROK_RSHIFT, 0, 0);
        }
      } else if (a.what == "shot") {
        if (!writepng(a.args[0])) status = 2;
      } else if (a.what == "statetimes") {
        const int count = std::stoi(a.args[0]);
        std::vector<double> save, load;
        std::vector<char> buf;
        for (int i = 0; i < count; ++i) {
          const auto t0 = std::chrono::steady_clock::now();
          buf.resize(core.retro_serialize_size());
          core.retro_serialize(buf.data(), buf.size());
          const auto t1 = std::chrono::steady_clock::now();
          core.retro_unserialize(buf.data(), buf.size());
          const auto t2 = std::chrono::steady_clock::now();
          save.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
          load.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        }
        logf("statetimes run %lld: %zu bytes, serialize median %.1f us, unserialize median %.1f us; "
             "99th percentile %.1f us and %.1f us\n",
             run, buf.size(), median(save), median(load), percentile(save, 0.99),
             percentile(load, 0.99));
      }
    }
    if (status != 0) break;
    fe.runsamples.clear();
    fe.showing = (run + 1) % fe.hiddenruns == 0;
    const auto t0 = std::chrono::steady_clock::now();
    core.retro_run();
    const auto t1 = std::chrono::steady_clock::now();
    if (times) std::fprintf(times, "%.1f\n", std::chrono::duration<double, std::micro>(t1 - t0).count());
    static bool toldshutdown = false;
    if (fe.shutdown && !toldshutdown) {
      logf("shutdown %lld\n", run);
      toldshutdown = true;
    }
    if (fe.checkstates) {
      static std::size_t firstsize = 0;
      static std::vector<char> state;
      const std::size_t size = core.retro_serialize_size();
      if (firstsize == 0) firstsize = size;
      if (size != firstsize) logf("error: a state of %zu bytes at run %lld, not %zu\n", size, run, firstsize);
      state.resize(size);
      if (!core.retro_serialize(state.data(), state.size()))
        logf("error: the state could not be saved at run %lld\n", run);
    }
    std::fwrite(fe.runsamples.data(), 2, fe.runsamples.size(), samples);
    static std::uint32_t picturecrc = 0;
    if (!fe.dupes && fe.crcs) picturecrc = crc32(fe.picture.data(), fe.picture.size() * 4);
    std::fprintf(runlines, "%lld %08x %08x %zu %s\n", run, picturecrc,
                 fe.crcs ? crc32(fe.runsamples.data(), fe.runsamples.size() * 2) : 0u,
                 fe.runsamples.size(),
                 fe.dupes ? "dupe" : "new");
  }
  if (fe.width > 0 && !writepng(prefix + ".png")) status = 2;
  core.retro_unload_game();
  core.retro_deinit();
  std::fclose(samples);
  std::fclose(runlines);
  std::fclose(fe.log);
  if (times) std::fclose(times);
  if (status != 0) std::fprintf(stderr, "retro_drive: could not write all the outputs\n");
  return status;
}
