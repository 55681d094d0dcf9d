#include "platform/core/playback.h"

#include <algorithm>
#include <cmath>

namespace qz::platform {
namespace {

constexpr double margin = 0.001;  // seconds of lead beyond what has been measured
constexpr double band = 0.004;    // seconds off the clock a sound may take the device
constexpr double recent = 0.25;   // seconds of pulls over which that is judged
constexpr double restarts = 0.5;  // seconds behind beyond which a sound is cut to catch up
constexpr double quickest = 0.15; // the most the timeline is read slower

}  // namespace

Playback::Playback(int volume, Micros slack, int samplerate)
    : stream_(samplerate, volume),
      rate_(samplerate),
      slack_(static_cast<double>(slack) * samplerate / 1e6) {}

void Playback::add(const Change& c) {
  std::lock_guard<std::mutex> lock(m_);
  stream_.add(c);
}

double Playback::leadpositions() const {
  return slack_ + stream_.reach() + (margin + band) * rate_ + reach_;
}

Playback::Taken Playback::pull(Micros now, std::int16_t* out, int n) {
  std::lock_guard<std::mutex> lock(m_);
  const double real = static_cast<double>(now) * rate_ / 1e6;
  largest_ = std::max(largest_, n);
  if (!anchored_) reach_ = std::max(reach_, static_cast<double>(n));
  // Where this pull should start: the clock, less the lead.
  double line = real - leadpositions();
  if (!anchored_) {
    anchored_ = true;
    recent_.clear();
    // A fresh start: from the clock, but not past a change the device has not played yet.
    if (!stream_.moveto(line)) stream_.moveto(stream_.quietto(line));
    if (stream_.position() > line) stream_.jumpto(line);  // (never before it: the past is gone)
  } else {
    // How far ahead of the line the device has taken the stream by now: its bursts, and the
    // drift of a sound. The lead grows to hold it, and the line moves back with it.
    const double ahead = stream_.position() - line + n;
    if (ahead > reach_) {
      reach_ = std::min(ahead, 0.5 * rate_);
      line = real - leadpositions();
    }
    if (!stream_.moveto(line)) {
      // Something sounds between: catch up as far as silence allows.
      if (line > stream_.position()) stream_.moveto(stream_.quietto(line));
      if (stream_.position() < line - restarts * rate_) stream_.jumpto(line);  // a stall
    }
  }
  // While a sound goes on, the device's clock takes the stream off the line; past the band it
  // is read faster or slower until it is back. Pulls that come in bursts run ahead of the line
  // and back again; the least distance of the recent pulls is the drift.
  const double off = stream_.position() - line;
  recent_.emplace_back(real, off);
  while (recent_.size() > 1 && recent_.front().first < real - recent * rate_) recent_.pop_front();
  double least = off;
  for (const auto& r : recent_) least = std::min(least, r.second);
  // Only running ahead matters (a change could come too late for its samples); behind, the
  // sound is only a little later than it need be until the next silence puts it right, and
  // every tone keeps its pitch.
  const double b = band * rate_;
  const double step = least > b ? 1 - std::min((least - b) / (0.08 * rate_), quickest) : 1.0;
  stream_.setstep(step);
  Taken t{stream_.position(), stream_.step()};
  stream_.pull(out, n);
  return t;
}

void Playback::restart() {
  std::lock_guard<std::mutex> lock(m_);
  anchored_ = false;
}

bool Playback::quiet() {
  std::lock_guard<std::mutex> lock(m_);
  return stream_.quiet(stream_.position(), stream_.position() + 1e12);
}

Micros Playback::lead() {
  std::lock_guard<std::mutex> lock(m_);
  return static_cast<Micros>(leadpositions() * 1e6 / rate_);
}

long long Playback::late() {
  std::lock_guard<std::mutex> lock(m_);
  return stream_.late();
}

int Playback::largestpull() {
  std::lock_guard<std::mutex> lock(m_);
  return largest_;
}

}  // namespace qz::platform
