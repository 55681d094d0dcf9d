#include "platform/harness/trace.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "game/game_state.h"

namespace qz::platform {
namespace {

constexpr std::size_t flushat = 1 << 20;
constexpr std::size_t fixedroom = 32 << 10;  // more than one line ever needs without its lists
// A trace to a pipe is written out when its oldest line may be this old, or before a wait this
// long: its reader never waits a second for a line.
constexpr auto streamevery = std::chrono::milliseconds(250);
constexpr Micros longwait = 250'000;

// Formats straight into the buffer; the room for a line is made before it is begun.
struct Out {
  char* p;

  void put(std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
  void put(char c) { *p++ = c; }

  template <typename T>
  void num(T v) {
    if constexpr (std::is_floating_point_v<T>) {
      if (!std::isfinite(v)) {
        put("null");
        return;
      }
    } else {
      if (v >= 0 && v < 10) {  // most of the game's values
        *p++ = static_cast<char>('0' + v);
        return;
      }
    }
#if defined(__EMSCRIPTEN__) || !defined(__cpp_lib_to_chars)
    // The page's library and gcc 10's have no to_chars for floating point (and neither the page
    // nor the libretro core built with gcc 10 writes a trace).
    if constexpr (std::is_floating_point_v<T>)
      p += std::snprintf(p, 32, "%.9g", static_cast<double>(v));
    else
#endif
      p = std::to_chars(p, p + 32, v).ptr;
  }

  // Chars go out as their codes, as numbers.
  void value(Char v) { num(static_cast<int>(v)); }
  void value(Int v) { num(static_cast<int>(v)); }
  void value(Long v) { num(static_cast<long>(v)); }
  void value(Float v) { num(v); }

  // Game time in milliseconds: whole numbers stay whole.
  void millis(Micros t) {
    if (t % 1000 == 0)
      num(static_cast<long long>(t / 1000));
    else
      num(static_cast<double>(t) / 1000.0);
  }

  void jsonstring(const std::string& s) {
    put('"');
    for (unsigned char c : s) {
      switch (c) {
        case '"': put("\\\""); break;
        case '\\': put("\\\\"); break;
        case '\n': put("\\n"); break;
        case '\r': put("\\r"); break;
        case '\t': put("\\t"); break;
        default:
          if (c < 0x20 || c >= 0x7f) {
            // Codes outside ASCII stand for themselves as \u00XX (the game's texts are ASCII).
            static const char hex[] = "0123456789abcdef";
            put("\\u00");
            put(hex[c >> 4]);
            put(hex[c & 15]);
          } else {
            put(static_cast<char>(c));
          }
      }
    }
    put('"');
  }

  template <typename T, std::size_t N>
  void array(const T (&a)[N], std::size_t used) {
    put('[');
    for (std::size_t i = 0; i < used; ++i) {
      if (i) put(',');
      value(a[i]);
    }
    put(']');
  }
};

}  // namespace

bool TraceWriter::open(const std::string& path, std::string& error) {
  len_ = 0;
  tonesdone_ = textsdone_ = 0;
  pending_ = false;
  if (!out_.open(path, error)) return false;
  stream_ = !out_.seekable();
  out_at_ = std::chrono::steady_clock::now();
  return true;
}

void TraceWriter::writeframe(long long frame, Micros t, const Speaker& speaker,
                             const std::vector<std::string>& texts, std::size_t textsfirst) {
  // The cursors count from the start of the run; what came before has been let go of.
  const auto& changes = speaker.timeline();
  const std::size_t tonesfirst = speaker.first();
  if (tonesdone_ > tonesfirst + changes.size()) tonesdone_ = 0;  // started afresh
  if (textsdone_ > textsfirst + texts.size()) textsdone_ = 0;
  const std::size_t tonefrom = std::max(tonesdone_, tonesfirst) - tonesfirst;
  const std::size_t textfrom = std::max(textsdone_, textsfirst) - textsfirst;
  std::size_t room = fixedroom + (changes.size() - tonefrom) * 64;
  for (std::size_t i = textfrom; i < texts.size(); ++i) room += texts[i].size() * 6 + 3;
  reserve(room);

  Out o{buf_.get() + len_};
  o.put("{\"frame\":");
  o.num(frame);
  o.put(",\"t\":");
  o.millis(t);
#define QZ_TRACE_SCALAR(type, name, init) \
  o.put(",\"" #name "\":");              \
  o.value(::qz::name);
#define QZ_TRACE_ARRAY(type, name, size, used) \
  o.put(",\"" #name "\":");                   \
  o.array(::qz::name, used);
  QZ_SCALARS(QZ_TRACE_SCALAR)
  QZ_ARRAYS(QZ_TRACE_ARRAY)
#undef QZ_TRACE_SCALAR
#undef QZ_TRACE_ARRAY
  o.put(",\"pollfill\":");
  o.array(::qz::pollfill, 8);

  o.put(",\"tones\":[");
  for (std::size_t i = tonefrom; i < changes.size(); ++i) {
    if (i != tonefrom) o.put(',');
    o.put('[');
    o.millis(changes[i].t);
    o.put(',');
    o.num(changes[i].hz);
    o.put(']');
  }
  tonesdone_ = tonesfirst + changes.size();

  o.put("],\"texts\":[");
  for (std::size_t i = textfrom; i < texts.size(); ++i) {
    if (i != textfrom) o.put(',');
    o.jsonstring(texts[i]);
  }
  textsdone_ = textsfirst + texts.size();
  o.put("]}\n");
  len_ = static_cast<std::size_t>(o.p - buf_.get());
  if (len_ >= flushat) flush();
  if (stream_) {
    pending_ = true;
    if (std::chrono::steady_clock::now() - out_at_ >= streamevery) writeout();
  }
}

void TraceWriter::beforewait(Micros span) {
  if (!pending_) return;
  if (span >= longwait || std::chrono::steady_clock::now() - out_at_ >= streamevery) writeout();
}

void TraceWriter::writeout() {
  flush();
  out_.flush();
  pending_ = false;
  out_at_ = std::chrono::steady_clock::now();
}

void TraceWriter::reserve(std::size_t room) {
  if (len_ + room <= cap_) return;
  flush();
  if (room > cap_) {
    cap_ = std::max(room, flushat + fixedroom);
    buf_ = std::make_unique<char[]>(cap_);
  }
}

void TraceWriter::flush() {
  out_.write(std::string_view(buf_.get(), len_));
  len_ = 0;
}

bool TraceWriter::finish(std::string& error) {
  flush();
  return out_.finish(error);
}

}  // namespace qz::platform
