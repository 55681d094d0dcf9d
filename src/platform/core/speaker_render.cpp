// The speaker's square wave, made fit for a sound card.
//
// The wave is a sum of steps: the tone's start (from whatever sounded before up to 1), then a
// fall of 1 and a rise of 1 every half period, and the next change's own step. Each step is
// played through one fixed filter, a windowed sinc that keeps everything below 19 kHz and
// nothing above the band, followed by a gentle roll-off above about 7.5 kHz like a small cone.
// The filtered step reaches 0 before, and 1 after, a few dozen samples either side of the step,
// so a sample is the plain wave's value at that moment plus what the nearby steps have not yet
// settled to. That band-limited wave is worked out at any position on its own from the changes
// near it, which is what lets a tone keep its length to the sample; the cone's high-pass then
// runs over the samples in order, the one part of the sound with a memory.
#include "platform/core/speaker_render.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <deque>
#include <utility>

#include "platform/core/speaker_step.h"

namespace qz::platform {
namespace {

constexpr double pitclock = 1193182.0;
// The wave's swing at full volume: a steady tone goes 6000 either side of 0, about a fifth of
// full scale, and the start of a tone from rest reaches up to twice that.
constexpr double fullscale = 12000.0;

// The filtered unit step, tabulated.
struct Step {
  double halfwidth = 0;       // samples either side of the step where it is not yet settled
  double top = 0;             // tones at or above this are beyond the band: only their mean (0)
  std::vector<double> table;  // the step at -halfwidth + i / perSample
  double hpcoef = 0;          // the cone's high-pass at this rate

  double at(double tau) const {
    if (tau <= -halfwidth) return 0;
    if (tau >= halfwidth) return 1;
    const double x = (tau + halfwidth) * perSample;
    const auto i = static_cast<std::size_t>(x);
    if (i + 1 >= table.size()) return 1;
    const double f = x - static_cast<double>(i);
    return table[i] + (table[i + 1] - table[i]) * f;
  }
  // What the filtered step still lacks of the plain one.
  double rest(double tau) const { return at(tau) - (tau >= 0 ? 1.0 : 0.0); }
};

Step makestep(int rate) {
  StepTable made;
  const MadeStep* built = std::find_if(madesteps, madesteps + madestepcount,
                                       [&](const MadeStep& m) { return m.rate == rate; });
  if (built != madesteps + madestepcount) {
    made.table.assign(built->table, built->table + built->size);
    made.hpcoef = built->hpcoef;
  } else {
    made = makesteptable(rate);
  }
  Step st;
  st.table = std::move(made.table);
  st.hpcoef = made.hpcoef;
  st.top = static_cast<double>(rate) / 2;
  // The table's last point sits at +halfwidth.
  st.halfwidth = static_cast<double>(st.table.size() - 1) / perSample / 2;
  return st;
}

const Step& stepfor(int rate) {
  static std::mutex m;
  static std::map<int, Step> made;
  std::lock_guard<std::mutex> lock(m);
  auto it = made.find(rate);
  if (it == made.end()) it = made.emplace(rate, makestep(rate)).first;
  return it->second;
}

// One stretch of the timeline between two changes, in positions.
struct Piece {
  double start, end;   // end is +infinity for the last change
  double half;         // half period; 0 when the level is flat
  double flat;         // the level when flat: 0 in silence, 1/2 for a tone beyond the band
  std::int64_t edges;  // the wave's edges after its start and before its end
  double jump;         // the step at its start, from the level before it
};

constexpr std::int64_t forever = std::numeric_limits<std::int64_t>::max();

// The band-limited wave (0 at rest, 1 pushed) at positions t0, t0 + step, ... (n of them), from
// the changes `line` (in time order; the first one in force from before t0 - halfwidth on).
void wave(const std::deque<Change>& line, int rate, const Step& step, double t0, double dt,
          int n, double* out) {
  const double w = step.halfwidth;
  auto at = [&](std::size_t i) { return static_cast<double>(line[i].t) * rate / 1e6; };
  const double tn = t0 + dt * (n - 1);
  const double lo = std::min(t0, tn) - w, hi = std::max(t0, tn) + w;
  std::size_t first = 0;
  {
    std::size_t a = 0, b = line.size();
    while (a < b) {  // the first change after lo
      const std::size_t mid = (a + b) / 2;
      if (at(mid) <= lo) a = mid + 1; else b = mid;
    }
    first = a > 0 ? a - 1 : 0;
  }
  thread_local std::vector<Piece> pieces;
  pieces.clear();
  // The first piece's own start has settled everywhere asked for, so the level before it is
  // never needed.
  double before = 0;  // the level just before the piece being made
  for (std::size_t i = first; i < line.size(); ++i) {
    const double s = at(i);
    if (s >= hi) break;
    Piece p{};
    p.start = s;
    p.end = i + 1 < line.size() ? at(i + 1) : std::numeric_limits<double>::infinity();
    const double f = pitfrequency(line[i].hz);
    const bool edged = f > 0 && f < step.top;
    p.half = edged ? rate / (2 * f) : 0;
    p.flat = f > 0 && !edged ? 0.5 : 0.0;  // beyond the band only the wave's mean is left
    p.jump = (edged ? 1.0 : p.flat) - before;
    if (!edged) {
      p.edges = 0;
      before = p.flat;
    } else if (std::isinf(p.end)) {
      p.edges = forever;
    } else {
      std::int64_t k = std::max<std::int64_t>(
          0, static_cast<std::int64_t>(std::ceil((p.end - p.start) / p.half)) - 1);
      while (k > 0 && p.start + static_cast<double>(k) * p.half >= p.end) --k;
      while (p.start + static_cast<double>(k + 1) * p.half < p.end) ++k;
      p.edges = k;
      before = k % 2 == 0 ? 1.0 : 0.0;
    }
    pieces.push_back(p);
  }

  std::size_t cur = 0;  // the first piece still reaching the position's window
  for (int j = 0; j < n; ++j) {
    const double t = t0 + dt * j;
    while (cur + 1 < pieces.size() && pieces[cur].end <= t - w) ++cur;
    double y = 0;
    // The plain wave at t.
    std::size_t in = cur;
    while (in + 1 < pieces.size() && pieces[in + 1].start <= t) ++in;
    if (!pieces.empty() && pieces[in].start <= t) {
      const Piece& p = pieces[in];
      if (p.half > 0) {
        auto k = static_cast<std::int64_t>(std::floor((t - p.start) / p.half));
        k = std::clamp<std::int64_t>(k, 0, p.edges);
        while (k < p.edges && p.start + static_cast<double>(k + 1) * p.half <= t) ++k;
        while (k > 0 && p.start + static_cast<double>(k) * p.half > t) --k;
        y = k % 2 == 0 ? 1.0 : 0.0;
      } else {
        y = p.flat;
      }
    }
    // What the steps near t have not yet settled to.
    for (std::size_t i = cur; i < pieces.size() && pieces[i].start < t + w; ++i) {
      const Piece& p = pieces[i];
      if (p.jump != 0 && p.start > t - w) y += p.jump * step.rest(t - p.start);
      if (p.half <= 0 || p.edges == 0) continue;
      const double kmin = std::floor((t - w - p.start) / p.half);
      const double kmax = std::ceil((t + w - p.start) / p.half);
      if (kmax < 1) continue;
      std::int64_t k = std::max<std::int64_t>(1, static_cast<std::int64_t>(kmin));
      const std::int64_t kend = std::min<std::int64_t>(
          p.edges, static_cast<std::int64_t>(std::min(kmax, 9e18)));
      for (; k <= kend; ++k) {
        const double e = p.start + static_cast<double>(k) * p.half;
        y += (k % 2 == 1 ? -1.0 : 1.0) * step.rest(t - e);
      }
    }
    out[j] = y;
  }
}

}  // namespace

double pitfrequency(int hz) {
  if (hz <= 0) return 0;
  const long divisor = 1193182L / hz;
  return divisor > 0 ? pitclock / static_cast<double>(divisor) : 0;
}

SpeakerStream::SpeakerStream(int samplerate, int volume)
    : rate_(samplerate),
      gain_(fullscale * std::clamp(volume, 0, 100) / 100.0),
      halfwidth_(stepfor(samplerate).halfwidth),
      hpcoef_(stepfor(samplerate).hpcoef) {}

void SpeakerStream::add(const Change& change) {
  Change c = change;
  // A tone moved on by the gap and overtaken by the change after it never sounds.
  while (!line_.empty() && line_.back().t > c.t) line_.pop_back();
  if (c.hz > 0 && !line_.empty() && line_.back().hz == 0 && c.t == line_.back().t) c.t += gap;
  if (at(c) - halfwidth_ < pulled_) ++late_;
  line_.push_back(c);
}

void SpeakerStream::setstep(double step) { step_ = std::clamp(step, 0.5, 2.0); }

bool SpeakerStream::quiet(double a, double b) const {
  // The last change that can reach b: silent, and settled before a.
  const double until = b + halfwidth_;
  std::size_t lo = 0, hi = line_.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (at(line_[mid]) <= until) lo = mid + 1; else hi = mid;
  }
  if (lo == 0) return true;  // nothing yet: the speaker has been at rest
  const Change& c = line_[lo - 1];
  return c.hz == 0 && at(c) <= a - halfwidth_;
}

bool SpeakerStream::moveto(double p) {
  if (!quiet(std::min(p, pos_), std::max(p, pos_))) return false;
  pos_ = p;
  trim();
  return true;
}

double SpeakerStream::quietto(double limit) const {
  if (limit <= pos_ || !quiet(pos_, pos_)) return pos_;
  // The first change after the read position's window: up to just short of its reach.
  for (const Change& c : line_)
    if (at(c) > pos_ + halfwidth_) return std::max(pos_, std::min(limit, at(c) - halfwidth_ - 1));
  return limit;
}

void SpeakerStream::jumpto(double p) {
  pos_ = p;
  trim();
}

void SpeakerStream::startat(double p) {
  // Never from before the read position: the changes there are gone.
  const int back = static_cast<int>(std::clamp(p - pos_, 0.0, std::floor(rate_ / 10.0)));
  jumpto(p - back);
  const double step = step_;
  step_ = 1;
  std::vector<std::int16_t> thrown(static_cast<std::size_t>(back));
  pull(thrown.data(), back);
  step_ = step;
}

void SpeakerStream::pull(std::int16_t* out, int n) {
  if (n <= 0) return;
  wave_.resize(static_cast<std::size_t>(n));
  wave(line_, rate_, stepfor(rate_), pos_, step_, n, wave_.data());
  for (int j = 0; j < n; ++j) {
    const double x = wave_[static_cast<std::size_t>(j)];
    hpout_ = hpcoef_ * (hpout_ + x - hpin_);
    hpin_ = x;
    const double v = std::round(hpout_ * gain_);
    out[j] = static_cast<std::int16_t>(std::clamp(v, -32767.0, 32767.0));
  }
  pos_ += step_ * n;
  pulled_ = std::max(pulled_, pos_ - step_);
  trim();
}

void SpeakerStream::pull(std::vector<std::int16_t>& out, int n) {
  const std::size_t had = out.size();
  out.resize(had + static_cast<std::size_t>(std::max(n, 0)));
  pull(out.data() + had, n);
}

void SpeakerStream::trim() {
  // All but the change in force at the earliest position a sample can still need.
  const double keepfrom = pos_ - halfwidth_;
  while (line_.size() >= 2 && at(line_[1]) <= keepfrom) line_.pop_front();
}

void SpeakerStream::save(StateWriter& w) const {
  // The oldest changes are the ones a sample still to come needs least: the change in force at
  // the read position is kept first, then the latest.
  const std::size_t n = std::min(line_.size(), savedchanges);
  w.u16(static_cast<std::uint16_t>(n));
  for (std::size_t i = 0; i < savedchanges; ++i) {
    const Change c = i < n ? line_[i] : Change{0, 0};
    w.i64(c.t);
    w.u32(static_cast<std::uint32_t>(c.hz));
  }
  w.f64(pos_);
  w.f64(step_);
  w.f64(pulled_);
  w.i64(late_);
  w.f64(hpin_);
  w.f64(hpout_);
}

void SpeakerStream::load(StateReader& r) {
  const std::size_t n = r.u16();
  r.check(n <= savedchanges);
  line_.clear();
  for (std::size_t i = 0; i < savedchanges; ++i) {
    const Change c{r.i64(), static_cast<int>(r.u32())};
    if (i >= n) continue;
    r.check(c.hz >= 0 && c.hz <= 65535 && (line_.empty() || c.t >= line_.back().t));
    line_.push_back(c);
  }
  pos_ = r.f64();
  const double step = r.f64();
  pulled_ = r.f64();
  late_ = r.i64();
  hpin_ = r.f64();
  hpout_ = r.f64();
  r.check(std::isfinite(pos_) && std::isfinite(pulled_) && std::isfinite(hpin_) &&
          std::isfinite(hpout_) && step >= 0.5 && step <= 2.0);
  step_ = std::isfinite(step) ? std::clamp(step, 0.5, 2.0) : 1.0;
}

std::vector<std::int16_t> render(const std::vector<Change>& changes, std::int64_t samples,
                                 int samplerate, int volume) {
  SpeakerStream s(samplerate, volume);
  for (const Change& c : changes) s.add(c);
  std::vector<std::int16_t> out;
  out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(samples, 0)));
  for (std::int64_t done = 0; done < samples; done += 4096)
    s.pull(out, static_cast<int>(std::min<std::int64_t>(4096, samples - done)));
  return out;
}

}  // namespace qz::platform
