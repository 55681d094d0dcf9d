#include "platform/core/playback.h"

#include <algorithm>
#include <cmath>

namespace qz::platform {
namespace {

constexpr double margin = 0.003;   // seconds of lead beyond what has been measured (a thread late)
constexpr double remember = 10;    // seconds over which the device's reach is remembered
constexpr double recent = 0.1;     // seconds over which a device's own pace is judged
constexpr double paced = 0.3;      // seconds of pulls before its speed is judged
constexpr double band = 0.015;     // seconds a long sound may take the device ahead unchecked
constexpr double zone = 0.005;     // seconds over which the timeline is read ever slower
constexpr double quickest = 0.15;  // the most the timeline is read slower
constexpr double restarts = 0.5;   // seconds behind beyond which a sound is cut to catch up
constexpr double beyond = 0.02;    // seconds of reach counted beyond what the device was asked for

// The least (or, with `most`, the greatest) of values kept over a sliding window of time.
void keep(std::deque<std::pair<double, double>>& w, double when, double v, double span,
          bool most) {
  while (!w.empty() && (most ? w.back().second <= v : w.back().second >= v)) w.pop_back();
  w.emplace_back(when, v);
  while (w.front().first < when - span) w.pop_front();
}

}  // namespace

Playback::Playback(int volume, Micros slack, int samplerate)
    : stream_(samplerate, volume),
      rate_(samplerate),
      slack_(static_cast<double>(slack) * samplerate / 1e6) {}

void Playback::add(const Change& c) {
  std::lock_guard<std::mutex> lock(m_);
  stream_.add(c);
  // While no device pulls (none is open, or it stalls), the stream waits where it was left and
  // would keep every change the game makes: hours of silent play. A device that comes back
  // starts where the clock says, and one behind by more than `restarts` is put on the clock
  // anyway, so what lies further back than that is never played and is let go of now.
  const double behind = static_cast<double>(c.t) * rate_ / 1e6 - leadpositions() - restarts * rate_;
  if (stream_.position() < behind) stream_.jumpto(behind);
}

double Playback::floor() const {
  return slack_ + stream_.reach() + margin * rate_ + largest_;
}

double Playback::leadpositions() const {
  double reach = reaches_.empty() ? largest_ : std::max<double>(largest_, reaches_.front().second);
  reach = std::min(reach, most_);
  return floor() - largest_ + reach + (zone + band) * rate_;
}

Playback::Taken Playback::pull(Micros now, std::int16_t* out, int n) {
  std::lock_guard<std::mutex> lock(m_);
  const double real = static_cast<double>(now) * rate_ / 1e6;
  largest_ = std::max(largest_, n);
  // The device's own pace: how far its samples run ahead of the real clock. It pulls steadily
  // or in bursts; how far above its recent least it goes (and a pull's own length) is its
  // reach, which the lead holds.
  const double ahead = taken_ - real;
  keep(paces_, real, ahead, recent * rate_, false);
  keep(reaches_, real, ahead - paces_.front().second + n, remember * rate_, true);
  taken_ += n;
  // Its speed against the real clock, from how its least pace moves (a card a little fast or
  // slow, or SDL's disk driver): the timeline is read at that speed, so that every tone lasts
  // its length on the real clock and keeps its pitch.
  if (taken_ == n) began_ = real;
  const bool full = real - began_ >= recent * rate_;  // (until then the least is not yet settled)
  if (full && (speeds_.empty() || real - speeds_.back().first > 0.02 * rate_))
    speeds_.emplace_back(real, paces_.front().second);
  while (speeds_.size() > 2 && speeds_[1].first < real - remember * rate_) speeds_.pop_front();
  double speed = 1;
  if (!speeds_.empty() && real - speeds_.front().first >= paced * rate_) {
    speed = 1 + (paces_.front().second - speeds_.front().second) / (real - speeds_.front().first);
    speed = std::clamp(speed, 0.8, 1.25);
    if (std::abs(speed - 1) < 1e-4) speed = 1;  // a card on time plays every sample as it is
  }
  // Where this pull should start: the clock, less the lead.
  const double line = real - leadpositions();
  bool anchor = false;
  if (!anchored_) {
    anchored_ = true;
    // A fresh start: from the clock, but not past a change the device has not played yet.
    if (!stream_.moveto(line)) stream_.moveto(stream_.quietto(line));
    if (stream_.position() > line) stream_.jumpto(line);  // (never before it: the past is gone)
    anchor = true;
  } else if (stream_.moveto(line)) {
    anchor = true;
  } else if (line > stream_.position()) {
    // Something sounds between: catch up as far as silence allows.
    anchor = stream_.moveto(stream_.quietto(line));
    if (stream_.position() < line - restarts * rate_) {  // a stall
      stream_.jumpto(line);
      anchor = true;
    }
  }
  // A long sound on a fast device takes the stream ever closer to the clock. Before it comes
  // closer than the game's changes can be sure to be made, it is read slower until the next
  // silence puts it back (the least of the recent pulls counts, for a device that pulls in
  // bursts). Behind, the sound is only a little later than it need be until the next silence
  // puts it right, and every tone keeps its pitch.
  if (anchor) lags_.clear();
  keep(lags_, real, real - stream_.position(), recent * rate_, false);
  const double short_ = floor() + zone * rate_ - lags_.front().second;
  stream_.setstep((short_ > 0 ? 1 - quickest * std::min(1.0, short_ / (zone * rate_)) : 1.0) /
                  speed);
  Taken t{stream_.position(), stream_.step()};
  stream_.pull(out, n);
  return t;
}

void Playback::bound(int request, Micros buffered) {
  std::lock_guard<std::mutex> lock(m_);
  most_ = request + (static_cast<double>(buffered) / 1e6 + beyond) * rate_;
}

void Playback::restart() {
  std::lock_guard<std::mutex> lock(m_);
  anchored_ = false;
  // A device opened anew keeps its reach but has a pace and a speed of its own.
  taken_ = 0;
  paces_.clear();
  speeds_.clear();
  lags_.clear();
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

std::size_t Playback::held() {
  std::lock_guard<std::mutex> lock(m_);
  return stream_.held();
}

int Playback::largestpull() {
  std::lock_guard<std::mutex> lock(m_);
  return largest_;
}

}  // namespace qz::platform
