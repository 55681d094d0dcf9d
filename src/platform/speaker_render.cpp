#include "platform/speaker_render.h"

#include <algorithm>
#include <cmath>

namespace qz::platform {
namespace {
constexpr double pitclock = 1193182.0;
constexpr std::int16_t amplitude = 6000;  // about a fifth of full scale
}  // namespace

double pitfrequency(int hz) {
  if (hz <= 0) return 0;
  const long divisor = 1193182L / hz;
  return divisor > 0 ? pitclock / static_cast<double>(divisor) : 0;
}

void render(const std::vector<Change>& changes, std::int64_t from, std::int64_t to,
            int samplerate, std::vector<std::int16_t>& out) {
  if (to <= from) return;
  out.reserve(out.size() + static_cast<std::size_t>(to - from));
  // The time of sample s in microseconds, rounded up: a change at t reaches the first sample
  // at or after t.
  auto sampleat = [&](Micros t) {
    // first sample s with s * 1e6 / rate >= t
    const std::int64_t num = t * samplerate;
    return num <= 0 ? std::int64_t{0} : (num + 999'999) / 1'000'000;
  };
  // the change in force at sample `from`
  auto it = std::upper_bound(changes.begin(), changes.end(), from,
                             [&](std::int64_t s, const Change& c) { return s < sampleat(c.t); });
  std::int64_t s = from;
  while (s < to) {
    const Change* cur = it == changes.begin() ? nullptr : &*(it - 1);
    const std::int64_t stop = it == changes.end() ? to : std::min(to, sampleat(it->t));
    const double f = cur ? pitfrequency(cur->hz) : 0;
    if (f <= 0) {
      out.insert(out.end(), static_cast<std::size_t>(std::max<std::int64_t>(stop - s, 0)), 0);
    } else {
      // The wave starts high at the sample where the tone began.
      const std::int64_t start = sampleat(cur->t);
      const double cycles = f / samplerate;
      for (; s < stop; ++s) {
        const double phase = static_cast<double>(s - start) * cycles;
        out.push_back(phase - std::floor(phase) < 0.5 ? amplitude : -amplitude);
      }
    }
    s = std::max(s, stop);
    if (it != changes.end()) ++it;
  }
}

}  // namespace qz::platform
