/*
 * Builds each pass's JSON line in buf_ and hands the buffer to the output file in large pieces.
 * open comes first and resets the buffer and both counters, writeframe follows for each pass, and
 * commit writes out what is left. tonesdone_ and textsdone_ remember how much of the speaker's
 * timeline and of the texts earlier lines have covered, so a line carries just the new entries.
 */
#include "platform/trace.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "game/game_state.h"

namespace qz::platform {
namespace {

constexpr std::size_t flushat = 1 << 20;

void put(std::string& b, std::string_view s) { b.append(s); }

// to_chars ignores the locale and gives a float the shortest digits that read back as the same
// value. JSON has no infinity or NaN, so those become null.
template <typename T>
void num(std::string& b, T v) {
  char tmp[32];
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(v)) {
      b.append("null");
      return;
    }
  }
  // Can't run out of room: a 64-bit integer takes at most 20 characters and a double in this form
  // 24.
  auto [end, ec] = std::to_chars(tmp, tmp + sizeof tmp, v);
  (void)ec;
  b.append(tmp, static_cast<std::size_t>(end - tmp));
}

// Chars go out as their codes, as numbers.
void value(std::string& b, Char v) { num(b, static_cast<int>(v)); }
void value(std::string& b, Int v) { num(b, static_cast<int>(v)); }
void value(std::string& b, Long v) { num(b, static_cast<long>(v)); }
void value(std::string& b, Float v) { num(b, v); }

// Game time in milliseconds: whole numbers stay whole.
void millis(std::string& b, Micros t) {
  // 66000 is written as 66, and 66500 as 66.5.
  if (t % 1000 == 0)
    num(b, static_cast<long long>(t / 1000));
  else
    num(b, static_cast<double>(t) / 1000.0);
}

void jsonstring(std::string& b, const std::string& s) {
  b.push_back('"');
  for (unsigned char c : s) {
    switch (c) {
      case '"': b.append("\\\""); break;
      case '\\': b.append("\\\\"); break;
      case '\n': b.append("\\n"); break;
      case '\r': b.append("\\r"); break;
      case '\t': b.append("\\t"); break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          // Codes outside ASCII stand for themselves as \u00XX (the game's texts are ASCII).
          static const char hex[] = "0123456789abcdef";
          b.append("\\u00");
          b.push_back(hex[c >> 4]);
          b.push_back(hex[c & 15]);
        } else {
          b.push_back(static_cast<char>(c));
        }
    }
  }
  b.push_back('"');
}

// Writes the first `used` elements; the caller must keep `used` within N.
template <typename T, std::size_t N>
void array(std::string& b, const T (&a)[N], std::size_t used) {
  b.push_back('[');
  for (std::size_t i = 0; i < used; ++i) {
    if (i) b.push_back(',');
    value(b, a[i]);
  }
  b.push_back(']');
}

}  // namespace

bool TraceWriter::open(const std::string& path, std::string& error) {
  buf_.clear();
  // The extra 16 KiB leaves room for the line that crosses the threshold, as the size is checked
  // only after a whole line.
  buf_.reserve(flushat + 16384);
  tonesdone_ = textsdone_ = 0;
  return out_.open(path, error);
}

void TraceWriter::writeframe(long long frame, Micros t, const Speaker& speaker,
                             const std::vector<std::string>& texts) {
  std::string& b = buf_;
  put(b, "{\"frame\":");
  num(b, frame);
  put(b, ",\"t\":");
  millis(b, t);
#define QZ_TRACE_SCALAR(type, name, init) \
  put(b, ",\"" #name "\":");              \
  value(b, ::qz::name);
#define QZ_TRACE_ARRAY(type, name, size, used) \
  put(b, ",\"" #name "\":");                   \
  array(b, ::qz::name, used);
  QZ_SCALARS(QZ_TRACE_SCALAR)
  QZ_ARRAYS(QZ_TRACE_ARRAY)
#undef QZ_TRACE_SCALAR
#undef QZ_TRACE_ARRAY
  put(b, ",\"pollfill\":");
  array(b, ::qz::pollfill, 8);

  put(b, ",\"tones\":[");
  const auto& changes = speaker.timeline();
  if (tonesdone_ > changes.size()) tonesdone_ = 0;  // the timeline was started afresh
  for (std::size_t i = tonesdone_; i < changes.size(); ++i) {
    if (i != tonesdone_) b.push_back(',');
    b.push_back('[');
    millis(b, changes[i].t);
    b.push_back(',');
    num(b, changes[i].hz);
    b.push_back(']');
  }
  // Moved on only after the loop, which needs the old value to tell the first entry, the one
  // without a comma.
  tonesdone_ = changes.size();

  put(b, "],\"texts\":[");
  if (textsdone_ > texts.size()) textsdone_ = 0;
  for (std::size_t i = textsdone_; i < texts.size(); ++i) {
    if (i != textsdone_) b.push_back(',');
    jsonstring(b, texts[i]);
  }
  textsdone_ = texts.size();
  put(b, "]}\n");
  if (b.size() >= flushat) flush();
}

void TraceWriter::flush() {
  out_.write(buf_);
  buf_.clear();
}

bool TraceWriter::commit(std::string& error) {
  flush();
  return out_.commit(error);
}

}  // namespace qz::platform
