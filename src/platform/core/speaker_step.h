// The speaker's filter as numbers: the band-limited, cone-rounded unit step tabulated at
// perstep points a sample, and the cone's high-pass coefficient, for one sample rate.
//
// These are the only values of the sound worked out with the C library's sin and exp, and no
// two C libraries round those alike in every last bit, so a machine's own tables could make
// samples a little unlike another's. The build machine makes them once for the rates the
// program plays at (tools/stepgen.cpp writes them into the program as numbers, exactly), and
// every machine then plays those very tables: the same samples everywhere. A rate the build
// did not make is worked out here at run time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace qz::platform {

constexpr double conelow = 100.0;     // Hz where the cone's high-pass is 3 dB down
constexpr double passband = 19000.0;  // Hz kept by the band limit
constexpr double cone = 7500.0;       // Hz where the cone is 3 dB down
constexpr int perSample = 128;        // table points per sample

struct StepTable {
  std::vector<double> table;  // the step from 0 to 1, its last point as far after it as the first
  double hpcoef = 0;          // the cone's high-pass: the share of its output kept a sample
};

// A table the build machine made, written into the program.
struct MadeStep {
  int rate;
  double hpcoef;
  const double* table;
  std::size_t size;
};
// The build's tables and how many there are (speaker_steps.cpp, generated).
extern const MadeStep madesteps[];
extern const std::size_t madestepcount;

inline double besseli0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 60; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

// The windowed sinc convolved with the cone's Gaussian; the running sum of that impulse
// response is the step.
inline StepTable makesteptable(int rate) {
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
  std::vector<double> impulse(sinc.size() + gauss.size() - 1, 0.0);
  for (std::size_t a = 0; a < sinc.size(); ++a)
    for (std::size_t b = 0; b < gauss.size(); ++b) impulse[a + b] += sinc[a] * gauss[b];
  StepTable st;
  st.table.resize(impulse.size() + 1);
  double sum = 0;
  st.table[0] = 0;
  for (std::size_t i = 0; i < impulse.size(); ++i) {
    sum += impulse[i];
    st.table[i + 1] = sum;
  }
  for (double& v : st.table) v /= sum;  // settles exactly at 1
  st.hpcoef = std::exp(-2 * std::numbers::pi * conelow / r);
  return st;
}

}  // namespace qz::platform
