// The speaker's square wave, made fit for a sound card.
//
// The wave is a sum of steps: the tone's start (from whatever sounded before up to +1), then a
// fall of 2 and a rise of 2 every half period, and the next change's own step. Each step is
// played through one fixed filter, a windowed sinc that keeps everything below 19 kHz and
// nothing above the band, followed by a gentle roll-off above about 7.5 kHz like a small cone.
// The filtered step reaches 0 before, and 1 after, a few dozen samples either side of the step,
// so a sample is the plain wave's value at that moment plus what the nearby steps have not yet
// settled to. Every sample is worked out on its own from the timeline, which is what lets any
// stretch be rendered alone and a tone keep its length to the sample.
#include "platform/core/speaker_render.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>

namespace qz::platform {
namespace {

constexpr double pitclock = 1193182.0;
constexpr double fullscale = 6000.0;  // the wave's height at full volume, about a fifth of full
constexpr double passband = 19000.0;  // Hz kept by the band limit
constexpr double cone = 7500.0;       // Hz where the cone is 3 dB down
constexpr int perSample = 128;        // table points per sample

// The filtered unit step, tabulated.
struct Step {
  double halfwidth = 0;       // samples either side of the step where it is not yet settled
  double top = 0;             // tones at or above this are beyond the band: only their mean (0)
  std::vector<double> table;  // the step at -halfwidth + i / perSample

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

double besseli0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 60; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

Step makestep(int rate) {
  const double r = rate;
  const double fc = std::min(passband, 0.43 * r) / r;  // cycles per sample
  const double wb = std::ceil(24.0 * r / 44100.0);     // half width of the sinc, samples
  const double beta = 8.6;                             // about 90 dB down outside the band
  const double sigma = 0.8326 / (2 * std::numbers::pi * cone) * r;  // the cone as a Gaussian, in samples
  const double wg = std::ceil(5 * sigma * perSample) / perSample;

  const int nb = static_cast<int>(wb * perSample);
  const int ng = static_cast<int>(wg * perSample);
  std::vector<double> sinc(2 * nb + 1), gauss(2 * ng + 1);
  const double i0beta = besseli0(beta);
  for (int i = -nb; i <= nb; ++i) {
    const double t = static_cast<double>(i) / perSample;
    const double x = 2 * fc * t;
    const double s = i == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    const double q = t / wb;
    sinc[i + nb] = 2 * fc * s * besseli0(beta * std::sqrt(std::max(0.0, 1 - q * q))) / i0beta;
  }
  for (int i = -ng; i <= ng; ++i) {
    const double t = static_cast<double>(i) / perSample;
    gauss[i + ng] = std::exp(-t * t / (2 * sigma * sigma));
  }
  // Their convolution is the whole filter's impulse response; its running sum is the step.
  std::vector<double> impulse(sinc.size() + gauss.size() - 1, 0.0);
  for (std::size_t a = 0; a < sinc.size(); ++a)
    for (std::size_t b = 0; b < gauss.size(); ++b) impulse[a + b] += sinc[a] * gauss[b];
  Step st;
  st.halfwidth = static_cast<double>(nb + ng) / perSample;
  st.table.resize(impulse.size() + 1);
  double sum = 0;
  st.table[0] = 0;
  for (std::size_t i = 0; i < impulse.size(); ++i) {
    sum += impulse[i];
    st.table[i + 1] = sum;
  }
  for (double& v : st.table) v /= sum;  // settles exactly at 1
  st.top = r / 2;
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

constexpr std::int64_t forever = std::numeric_limits<std::int64_t>::max();

// One stretch of the timeline between two changes, in samples.
struct Piece {
  double start, end;   // end is +infinity for the last change
  double half;         // half period in samples; 0 when silent (or beyond the band)
  std::int64_t edges;  // the wave's edges after its start and before its end
  double jump;         // the step at its start, from the level before it
};

}  // namespace

double pitfrequency(int hz) {
  if (hz <= 0) return 0;
  const long divisor = 1193182L / hz;
  return divisor > 0 ? pitclock / static_cast<double>(divisor) : 0;
}

void render(const std::vector<Change>& changes, std::int64_t from, std::int64_t to,
            int samplerate, std::vector<std::int16_t>& out, int volume) {
  if (to <= from) return;
  const Step& step = stepfor(samplerate);
  const double w = step.halfwidth;
  const double gain = fullscale * std::clamp(volume, 0, 100) / 100.0;
  out.reserve(out.size() + static_cast<std::size_t>(to - from));

  auto at = [&](std::size_t i) {
    return static_cast<double>(changes[i].t) * samplerate / 1e6;
  };
  // The pieces that can reach [from, to): from the last change at or before from - w (whose
  // own start step has settled) to the last change before to + w.
  const double lo = static_cast<double>(from) - w, hi = static_cast<double>(to) + w;
  std::size_t first = 0;
  {
    std::size_t a = 0, b = changes.size();
    while (a < b) {  // first change after lo
      const std::size_t mid = (a + b) / 2;
      if (at(mid) <= lo) a = mid + 1; else b = mid;
    }
    first = a > 0 ? a - 1 : 0;
  }
  std::vector<Piece> pieces;
  // The first piece's own start has settled everywhere in [from, to), so the level before it
  // is never needed.
  double before = 0;  // the level just before the piece being made
  for (std::size_t i = first; i < changes.size(); ++i) {
    const double s = at(i);
    if (s >= hi) break;
    Piece p{};
    p.start = s;
    p.end = i + 1 < changes.size() ? at(i + 1) : std::numeric_limits<double>::infinity();
    const double f = pitfrequency(changes[i].hz);
    const bool sounding = f > 0 && f < step.top;
    p.half = sounding ? samplerate / (2 * f) : 0;
    const double level = sounding ? 1.0 : 0.0;
    p.jump = level - before;
    if (!sounding) {
      p.edges = 0;
      before = 0;
    } else if (std::isinf(p.end)) {
      p.edges = forever;
    } else {
      std::int64_t n = std::max<std::int64_t>(
          0, static_cast<std::int64_t>(std::ceil((p.end - p.start) / p.half)) - 1);
      while (n > 0 && p.start + static_cast<double>(n) * p.half >= p.end) --n;
      while (p.start + static_cast<double>(n + 1) * p.half < p.end) ++n;
      p.edges = n;
      before = n % 2 == 0 ? 1.0 : -1.0;
    }
    pieces.push_back(p);
  }

  std::size_t cur = 0;  // the first piece still reaching the sample's window
  for (std::int64_t s = from; s < to; ++s) {
    const double t = static_cast<double>(s);
    while (cur + 1 < pieces.size() && pieces[cur].end <= t - w) ++cur;
    double y = 0;
    // The plain wave at t.
    std::size_t in = cur;
    while (in + 1 < pieces.size() && pieces[in + 1].start <= t) ++in;
    if (!pieces.empty() && pieces[in].start <= t && pieces[in].half > 0) {
      const Piece& p = pieces[in];
      auto n = static_cast<std::int64_t>(std::floor((t - p.start) / p.half));
      n = std::clamp<std::int64_t>(n, 0, p.edges);
      while (n < p.edges && p.start + static_cast<double>(n + 1) * p.half <= t) ++n;
      while (n > 0 && p.start + static_cast<double>(n) * p.half > t) --n;
      y = n % 2 == 0 ? 1.0 : -1.0;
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
        y += (k % 2 == 1 ? -2.0 : 2.0) * step.rest(t - e);
      }
    }
    const double v = std::round(y * gain);
    out.push_back(static_cast<std::int16_t>(std::clamp(v, -32767.0, 32767.0)));
  }
}

}  // namespace qz::platform
