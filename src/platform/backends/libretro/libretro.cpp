// The libretro core: the entry points a frontend calls, in the order it calls them. The game
// itself runs in a Session (session.h); this file speaks the frontend's language: its
// environment, its picture and sound, its keyboard and RetroPads, its saved states.
#include <libretro.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <span>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backends/libretro/session.h"
#include "platform/core/gamevars.h"
#include "platform/core/screen/screen.h"

namespace {

using namespace qz::platform;
using namespace qz::platform::retro;

retro_environment_t environ_cb = nullptr;
retro_video_refresh_t video_cb = nullptr;
retro_audio_sample_batch_t audio_batch_cb = nullptr;
retro_input_poll_t input_poll_cb = nullptr;
retro_input_state_t input_state_cb = nullptr;
retro_log_printf_t log_cb = nullptr;

bool can_dupe = false;
// Each port's device: a RetroPad, or none (RetroArch also maps its keyboard to the first
// RetroPad; a player at the keyboard sets that port to none, and each key then types once).
std::array<unsigned, 2> port_device = {RETRO_DEVICE_JOYPAD, RETRO_DEVICE_JOYPAD};
bool bitmasks = false;
bool shutdown_asked = false;
bool show_whole = true;      // the next picture is handed over even if nothing changed
std::uint64_t shown = 0;     // the screen's change count of the last picture the frontend showed
std::unique_ptr<Session> session;
// The converted picture is kept between runs, so an unchanged screen can be handed over again
// without converting it.
std::vector<std::uint32_t> picture(static_cast<std::size_t>(screenw) * screenh);

// A frontend may call the keyboard callback from a thread of its own: the keys wait here, and
// the next run takes them, after the frontend's poll has given it any of its own.
struct Key {
  bool down;
  unsigned keycode;
  std::uint32_t character;
  std::uint16_t modifiers;
};
// Guards keys_waiting. The keyboard callback takes only this lock and leaves the session alone, so
// the game stays on the thread that calls retro_run.
std::mutex keys_lock;
std::vector<Key> keys_waiting;

// The game's shared variables as the frontend's cheats see them (the layout of gamevars.h):
// written out after every run and taken back in before the next.
std::vector<std::uint8_t> system_ram(gamevarsize());

// Formats into a fixed buffer, so text beyond 511 characters is cut. The result goes out through
// %s, which keeps a percent sign in it from being read as a format.
void say(retro_log_level level, const char* format, ...) {
  if (!log_cb) return;  // no log of the frontend's: nothing on its standard error either
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  log_cb(level, "[quazzles] %s\n", line);
}

// The options, as the frontend's menu shows them.
const char* const seeds[] = {"clock", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11",
                             "12", "13", "14", "15", "16", "17", "18", "19", "20", "42", "99",
                             "100", "1000", "12345"};
const char* const framemss[] = {"66", "1", "10", "16", "33", "50", "55", "60", "70", "80", "100",
                                "120", "150", "200", "250", "500", "1000"};

// Offers the options through the newer interface, with its descriptions, and falls back to plain
// variables when the frontend lacks it or refuses it. In the plain form the first value is the
// default, so "clock" and "66" must stay at the head of their lists.
void offeroptions() {
  unsigned version = 0;
  if (environ_cb(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version) && version >= 1) {
    // Static storage starts zeroed: the unused third entry ends the list of options, and the
    // unused values end each option's own list.
    static retro_core_option_definition defs[3] = {};
    defs[0].key = "quazzles_seed";
    defs[0].desc = "Random seed (restart)";
    defs[0].info = "clock: a new game each start, as the program seeds itself; a number: the "
                   "same game every time, as --seed N";
    for (std::size_t i = 0; i < std::size(seeds); ++i) defs[0].values[i] = {seeds[i], nullptr};
    defs[0].default_value = "clock";
    defs[1].key = "quazzles_frame_ms";
    defs[1].desc = "Frame time in ms (restart)";
    defs[1].info = "the base time of a game frame before the speed setting adds its own, as "
                   "--frame-ms; 66 is the game's own pace";
    for (std::size_t i = 0; i < std::size(framemss); ++i)
      defs[1].values[i] = {framemss[i], nullptr};
    defs[1].default_value = "66";
    if (environ_cb(RETRO_ENVIRONMENT_SET_CORE_OPTIONS, defs)) return;
  }
  // The variables point into these strings, so they are static and outlive the call. The seed line
  // reads "Random seed (restart); clock|0|1" and so on.
  static std::string seedline, frameline;
  seedline = "Random seed (restart); ";
  for (std::size_t i = 0; i < std::size(seeds); ++i) seedline += (i ? "|" : "") + std::string(seeds[i]);
  frameline = "Frame time in ms (restart); ";
  for (std::size_t i = 0; i < std::size(framemss); ++i)
    frameline += (i ? "|" : "") + std::string(framemss[i]);
  static retro_variable vars[3] = {};
  vars[0] = {"quazzles_seed", seedline.c_str()};
  vars[1] = {"quazzles_frame_ms", frameline.c_str()};
  environ_cb(RETRO_ENVIRONMENT_SET_VARIABLES, vars);
}

// Gives null when there is no environment callback or the frontend has no such option, so callers
// must be ready for null.
const char* option(const char* key) {
  retro_variable var{key, nullptr};
  if (environ_cb && environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE, &var)) return var.value;
  return nullptr;
}

// A whole number from lo to hi, or nothing.
std::optional<long long> number(const char* s, long long lo, long long hi) {
  if (!s || !*s) return std::nullopt;
  long long n = 0;
  for (const char* p = s; *p; ++p) {
    // Signs, spaces and other characters refuse the whole string. Testing n before it is
    // multiplied bounds its growth: with hi 60000, "600000" reaches 600000 and is refused after
    // the loop, while a seventh digit is refused here, long before n could overflow.
    if (*p < '0' || *p > '9' || n > hi) return std::nullopt;
    n = n * 10 + (*p - '0');
  }
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

// Reads the options anew for each fresh start, so a change in the menu waits for a restart. A
// loaded state brings its own settings and does not come through here.
Settings settings() {
  Settings s;
  const char* seed = option("quazzles_seed");
  if (auto n = number(seed, 0, 4294967295LL)) {
    s.seed = static_cast<std::uint32_t>(*n);
  } else {
    // A missing option falls back to the clock silently; only a value that is neither "clock" nor
    // a number in range is worth a warning.
    if (seed && std::strcmp(seed, "clock") != 0)
      say(RETRO_LOG_WARN, "quazzles_seed: \"%s\" is not clock or a number from 0 to 4294967295; "
          "seeding from the clock", seed);
    // The clock counts in whole seconds, so two starts within the same second get the same seed.
    s.seed = static_cast<std::uint32_t>(std::time(nullptr));
  }
  const char* framems = option("quazzles_frame_ms");
  if (auto n = number(framems, 1, 60'000)) {
    s.framems = static_cast<int>(*n);
  } else if (framems) {
    say(RETRO_LOG_WARN, "quazzles_frame_ms: \"%s\" is not a number from 1 to 60000; using 66",
        framems);
  }
  return s;
}

void startafresh() {
  session.reset();  // the old game unwinds first: there is one game state
  {
    std::lock_guard lock(keys_lock);
    keys_waiting.clear();
  }
  session = std::make_unique<Session>(settings());
  shutdown_asked = false;
  show_whole = true;
  savegame(system_ram.data());
  say(RETRO_LOG_INFO, "started, seed %u, frames of %d ms", session->settings().seed,
      session->settings().framems);
}

void keyboard_event(bool down, unsigned keycode, std::uint32_t character,
                    std::uint16_t modifiers) {
  std::lock_guard lock(keys_lock);
  keys_waiting.push_back({down, keycode, character, modifiers});
}

// Moves the waiting keys into the session's record in the order they came, marked for the next
// run. The caller must have made sure that there is a session.
void takekeys() {
  std::lock_guard lock(keys_lock);
  for (const Key& k : keys_waiting) session->key(k.down, k.keycode, k.character, k.modifiers);
  keys_waiting.clear();
}

void describeinput() {
  static const char* const turn_left = "Turn left";
  static const char* const turn_right = "Turn right";
  // Ten buttons and one stick for each of two ports, and an empty entry to end the list. A button
  // added below needs the 11 raised with it.
  static retro_input_descriptor descs[2 * 11 + 1] = {};
  std::size_t n = 0;
  for (unsigned port = 0; port < ports; ++port) {
    const std::pair<unsigned, const char*> buttons[] = {
        {RETRO_DEVICE_ID_JOYPAD_B, "Fire"},
        {RETRO_DEVICE_ID_JOYPAD_A, "Thrust"},
        {RETRO_DEVICE_ID_JOYPAD_Y, "Reverse"},
        {RETRO_DEVICE_ID_JOYPAD_X, "Hyperspace"},
        {RETRO_DEVICE_ID_JOYPAD_LEFT, turn_left},
        {RETRO_DEVICE_ID_JOYPAD_RIGHT, turn_right},
        {RETRO_DEVICE_ID_JOYPAD_L, turn_left},
        {RETRO_DEVICE_ID_JOYPAD_R, turn_right},
        {RETRO_DEVICE_ID_JOYPAD_START, "Play / Pause (p)"},
        {RETRO_DEVICE_ID_JOYPAD_SELECT, "Escape"},
    };
    for (auto [id, name] : buttons) descs[n++] = {port, RETRO_DEVICE_JOYPAD, 0, id, name};
    descs[n++] = {port, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT,
                  RETRO_DEVICE_ID_ANALOG_X, "Turn"};
  }
  descs[n] = {0, 0, 0, 0, nullptr};
  environ_cb(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, descs);
}

// Gives the session each pad's whole state at every run. Session::pad records only a change, so a
// pad held still adds nothing to the saved state.
void readpads() {
  for (unsigned port = 0; port < ports; ++port) {
    if (port_device[port] == RETRO_DEVICE_NONE) {
      session->pad(static_cast<int>(port), 0, 0);  // let go of what it held
      continue;
    }
    std::uint16_t buttons = 0;
    if (bitmasks) {
      buttons = static_cast<std::uint16_t>(
          input_state_cb(port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK));
    } else {
      // Builds the same layout as the mask above, bit number equal to button id: with B (0) and A
      // (8) held, buttons is 0x101. The last id, R3, is 15 and just fits the 16 bits.
      for (unsigned id = 0; id <= RETRO_DEVICE_ID_JOYPAD_R3; ++id)
        if (input_state_cb(port, RETRO_DEVICE_JOYPAD, 0, id)) buttons |= 1u << id;
    }
    const std::int16_t x = input_state_cb(port, RETRO_DEVICE_ANALOG,
                                          RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X);
    session->pad(static_cast<int>(port), buttons, x);
  }
}

// A frontend that runs ahead makes runs whose pictures it never shows: those count for
// nothing, and a dupe is only ever asked of a picture it showed.
void present(bool seen) {
  const std::uint64_t changes = screenchanges();
  if (!seen) {
    if (can_dupe) {
      video_cb(nullptr, screenw, screenh, screenw * sizeof(std::uint32_t));
      return;
    }
    show_whole = true;
  }
  if (!show_whole && changes == shown && can_dupe) {
    // Nothing changed. The pitch is the real one: a frontend keeps it with the picture it still
    // has, and reads that picture with it (RetroArch's screenshots do).
    video_cb(nullptr, screenw, screenh, screenw * sizeof(std::uint32_t));
    return;
  }
  if (show_whole || changes != shown) {
    const auto& pal = palette();
    const std::uint8_t* px = pixels();
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = pal[px[i] & 15];
  }
  shown = changes;
  show_whole = !seen;
  video_cb(picture.data(), screenw, screenh, screenw * sizeof(std::uint32_t));
}

}  // namespace

RETRO_API unsigned retro_api_version(void) { return RETRO_API_VERSION; }

RETRO_API void retro_set_environment(retro_environment_t cb) {
  // Kept before anything else, as offeroptions() below calls through it.
  environ_cb = cb;
  bool nogame = true;
  // The core starts without a content file, and retro_load_game ignores the one it is given.
  cb(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &nogame);
  static const retro_controller_description types[] = {{"RetroPad", RETRO_DEVICE_JOYPAD},
                                                       {"None", RETRO_DEVICE_NONE}};
  static const retro_controller_info controllers[] = {{types, 2}, {types, 2}, {nullptr, 0}};
  cb(RETRO_ENVIRONMENT_SET_CONTROLLER_INFO, const_cast<retro_controller_info*>(controllers));
  offeroptions();
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t cb) { video_cb = cb; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) { audio_batch_cb = cb; }
RETRO_API void retro_set_input_poll(retro_input_poll_t cb) { input_poll_cb = cb; }
RETRO_API void retro_set_input_state(retro_input_state_t cb) { input_state_cb = cb; }

RETRO_API void retro_init(void) {
  retro_log_callback log{};
  // Without a log interface log_cb stays null, and say() then drops its messages.
  log_cb = environ_cb && environ_cb(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log) ? log.log : nullptr;
}

RETRO_API void retro_deinit(void) {
  // Ends a game that was not unloaded first; after an unload this does nothing.
  session.reset();
  log_cb = nullptr;
}

RETRO_API void retro_get_system_info(retro_system_info* info) {
  std::memset(info, 0, sizeof *info);
  info->library_name = "Quazzles";
  info->library_version = QZ_VERSION;
  info->valid_extensions = "";
  info->need_fullpath = false;
  info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
  std::memset(info, 0, sizeof *info);
  info->geometry.base_width = info->geometry.max_width = screenw;
  info->geometry.base_height = info->geometry.max_height = screenh;
  info->geometry.aspect_ratio = 4.0f / 3.0f;
  info->timing.fps = fps;
  info->timing.sample_rate = samplerate;
}

RETRO_API void retro_set_controller_port_device(unsigned port, unsigned device) {
  // Any device but none counts as a RetroPad, and ports beyond the two are ignored. The change
  // shows at the next run, when readpads() lets go of the buttons of a port set to none.
  if (port < ports)
    port_device[port] = device == RETRO_DEVICE_NONE ? RETRO_DEVICE_NONE : RETRO_DEVICE_JOYPAD;
}

RETRO_API bool retro_load_game(const retro_game_info*) {
  retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
  if (!environ_cb(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
    say(RETRO_LOG_ERROR, "the frontend does not take XRGB8888 pictures");
    return false;
  }
  can_dupe = false;
  environ_cb(RETRO_ENVIRONMENT_GET_CAN_DUPE, &can_dupe);
  bitmasks = environ_cb(RETRO_ENVIRONMENT_GET_INPUT_BITMASKS, nullptr);
  describeinput();
  retro_keyboard_callback keyboard{&keyboard_event};
  environ_cb(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keyboard);
  startafresh();
  return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }

RETRO_API void retro_unload_game(void) {
  // Between two safe points the game reads only a few keys: a state has room for many more.
  if (session)
    say(session->mostkeyssincesafepoint() > Snapshot::loggedroom ? RETRO_LOG_ERROR : RETRO_LOG_DEBUG,
        "at most %zu keys came between two safe points (a state keeps %zu)",
        session->mostkeyssincesafepoint(), Snapshot::loggedroom);
  session.reset();
}

RETRO_API unsigned retro_get_region(void) { return RETRO_REGION_NTSC; }

RETRO_API void retro_reset(void) { startafresh(); }

RETRO_API void retro_run(void) {
  std::int16_t mono[samplesperrun], stereo[2 * samplesperrun];
  if (!session) return;
  input_poll_cb();
  takekeys();
  readpads();
  int av = 3;  // bit 0: the picture is shown, bit 1: the sound is heard
  if (!environ_cb(RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE, &av)) av = 3;
  loadcheats(system_ram.data());  // a cheat may have set the game's variables
  try {
    session->run(mono);
  } catch (const std::exception& e) {  // out of memory, say: the game cannot go on
    say(RETRO_LOG_ERROR, "the game stopped: %s", e.what());
    std::fill(std::begin(mono), std::end(mono), std::int16_t{0});
    if (!shutdown_asked) environ_cb(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
    shutdown_asked = true;
  }
  if (session->ended() && !shutdown_asked) {
    shutdown_asked = true;
    say(RETRO_LOG_INFO, "the game has ended");
    environ_cb(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
  }
  savegame(system_ram.data());
  present(av & 1);
  for (int i = 0; i < samplesperrun; ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  for (std::size_t done = 0; done < static_cast<std::size_t>(samplesperrun);)
    done += audio_batch_cb(stereo + 2 * done, samplesperrun - done);
}

// A state is always Session::statesize bytes, from the start of a game to its end and from one
// release to the next, so that a frontend of fixed sizes, rewind and netplay all take it.
RETRO_API size_t retro_serialize_size(void) { return session ? Session::statesize : 0; }

RETRO_API bool retro_serialize(void* data, size_t size) {
  if (!session) return false;
  takekeys();  // those given since the last run belong to the state, as the next run's
  if (!session->save({static_cast<std::uint8_t*>(data), size})) {
    say(RETRO_LOG_WARN, "cannot save a state of %zu bytes into %zu", Session::statesize, size);
    return false;
  }
  return true;
}

namespace {

// A state of the first format: the record of every input since the start, played again.
std::unique_ptr<Session> loadrecord(std::span<const std::uint8_t> state, std::string& error) {
  auto saved = Session::read(state, error);
  if (!saved) return nullptr;
  session.reset();  // one game state: the old game unwinds first
  return std::make_unique<Session>(std::move(*saved));
}

// A snapshot: if it cannot be taken up after all, the game it replaced goes on as it was.
std::unique_ptr<Session> loadsnapshot(std::span<const std::uint8_t> state, std::string& error) {
  auto snap = Session::readsnapshot(state, error);
  if (!snap) return nullptr;
  std::vector<std::uint8_t> before(Session::statesize);
  const bool kept = session->save(before);
  session.reset();
  try {
    return std::make_unique<Session>(std::move(*snap));
  } catch (...) {
    error = "the state does not lead back to a moment of the game";
  }
  if (auto back = kept ? Session::readsnapshot(before, error) : nullptr) {
    try {
      session = std::make_unique<Session>(std::move(*back));
    } catch (...) {
    }
  }
  if (!session) startafresh();
  return nullptr;
}

// The core's state inside the container RetroArch 1.14 writes its state files in ("RASTATE", a
// version byte, then blocks of a four-letter name, a 32-bit little-endian size and the data,
// padded to 8 bytes; the core's is "MEM "): an older RetroArch hands such a file over whole.
std::span<const std::uint8_t> unwrapped(std::span<const std::uint8_t> file) {
  if (file.size() < 8 || std::memcmp(file.data(), "RASTATE", 7) != 0) return file;
  for (std::size_t at = 8; at + 8 <= file.size();) {
    const std::uint8_t* p = file.data() + at + 4;
    const std::size_t size = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::size_t>(p[3]) << 24;
    if (size > file.size() - at - 8) break;
    if (std::memcmp(file.data() + at, "MEM ", 4) == 0) return file.subspan(at + 8, size);
    at += 8 + (size + 7) / 8 * 8;
  }
  return file;
}

}  // namespace

RETRO_API bool retro_unserialize(const void* data, size_t size) {
  if (!session) {
    say(RETRO_LOG_WARN, "state refused: no game is loaded");
    return false;
  }
  const std::span<const std::uint8_t> state =
      unwrapped({static_cast<const std::uint8_t*>(data), size});
  std::string error;
  const auto began = std::chrono::steady_clock::now();
  std::unique_ptr<Session> loaded;
  try {
    switch (const std::uint32_t f = Session::format(state)) {
      case 0: error = "not a saved state of this game"; break;
      case 1: loaded = loadrecord(state, error); break;
      case 2: loaded = loadsnapshot(state, error); break;
      default:
        error = "a state of format " + std::to_string(f) + ", from a later release; this one "
                "reads formats 1 and 2";
    }
  } catch (const std::exception& e) {
    error = std::string("the state could not be played again (") + e.what() + ")";
  }
  if (!loaded) {
    say(RETRO_LOG_WARN, "state refused: %s", error.c_str());
    if (!session) startafresh();
    else shown = screenchanges();  // the game as it was: the frontend still has its picture
    return false;
  }
  session = std::move(loaded);
  {
    std::lock_guard lock(keys_lock);
    keys_waiting.clear();  // the state has the keys of its own next run
  }
  say(RETRO_LOG_DEBUG, "state loaded: run %llu, in %.2f ms",
      static_cast<unsigned long long>(session->runs()),
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
  shutdown_asked = false;  // a game that had left asks again to close
  show_whole = true;
  savegame(system_ram.data());
  return true;
}

RETRO_API void retro_cheat_reset(void) {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}
RETRO_API void* retro_get_memory_data(unsigned id) {
  return id == RETRO_MEMORY_SYSTEM_RAM ? system_ram.data() : nullptr;
}
RETRO_API size_t retro_get_memory_size(unsigned id) {
  return id == RETRO_MEMORY_SYSTEM_RAM ? system_ram.size() : 0;
}
