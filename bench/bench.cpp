// How fast the game's work is against the cost of its drawing alone.
//
// Play: whole headless runs of scripted level-1 play, with and without the trace, counted in
// frames per second. Drawing: the primitives a frame is made of. Reference: only the pixel
// writes of a typical level-1 frame (eight radius-40 circles and six short lines) into a plain
// byte buffer, with nothing of the game around them. At the end the cost of a game frame is
// given as a multiple of the reference frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/services.h"
#include "support/session.h"

namespace {

constexpr int playframes = 3000;

// A player in level 1: fires every twelfth frame, turns now and then, thrusts a little, and
// takes a life from the pause every 60 frames so the game lasts the whole script.
std::string levelonescript() {
  std::string s = "1 p\n";
  for (int f = 2; f <= playframes; ++f) {
    if (f % 60 == 0) {
      s += std::to_string(f) + " p\n" + std::to_string(f) + "+ m\n";
    } else if (f % 12 == 0) {
      s += std::to_string(f) + " space\n";
    } else if (f % 9 == 1) {
      s += std::to_string(f) + " .\n";
    } else if (f % 97 == 0) {
      s += std::to_string(f) + " a\n";
    }
  }
  return s;
}

struct Files {
  std::string dir, keys, trace;
  Files() {
    char tmpl[] = "/tmp/quazzles-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    keys = dir + "/level1.keys";
    trace = dir + "/trace.jsonl";
    std::ofstream(keys) << levelonescript();
  }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Files& files() {
  static Files f;
  return f;
}

int runplay(bool trace) {
  std::vector<std::string> args = {"quazzles", "--headless", "--seed", "1", "--keys",
                                   files().keys, "--frames", std::to_string(playframes)};
  if (trace) {
    args.push_back("--trace");
    args.push_back(files().trace);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return qz::host::run(static_cast<int>(args.size()), argv.data());
}

void Play(benchmark::State& state) {
  const bool trace = state.range(0) != 0;
  long long frames = 0;
  for (auto _ : state) {
    if (runplay(trace) != 0) state.SkipWithError("the run failed");
    frames += qz::host::framenumber();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(frames);
}
BENCHMARK(Play)->ArgName("trace")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the drawing primitives ------------------------------------------------------------

void Circle40(benchmark::State& state) {
  qz::test::starttest();
  int i = 0;
  for (auto _ : state) {
    qz::setcolor(static_cast<qz::Int>(i++ & 15));
    qz::circle(275, 200, 40);
  }
  benchmark::DoNotOptimize(qz::host::framebuffer()[200 * 640 + 315]);
}
BENCHMARK(Circle40);

void Line20(benchmark::State& state) {
  qz::test::starttest();
  int i = 0;
  for (auto _ : state) {
    qz::setcolor(static_cast<qz::Int>(i++ & 15));
    qz::line(267, 210, 283, 198);  // 16 across and 12 down: 20 pixels long
  }
  benchmark::DoNotOptimize(qz::host::framebuffer()[210 * 640 + 267]);
}
BENCHMARK(Line20);

void StrokedText9(benchmark::State& state) {
  qz::test::starttest();
  qz::settextstyle(1, 0, 5);
  int i = 0;
  for (auto _ : state) {
    qz::setcolor(static_cast<qz::Int>(i++ & 15));
    qz::moveto(175, 150);
    qz::outtext("GAME OVER");
    if ((i & 1023) == 0) qz::test::starttest(), qz::settextstyle(1, 0, 5);  // the text log
  }
}
BENCHMARK(StrokedText9);

void ConsoleLine(benchmark::State& state) {
  qz::test::starttest();
  for (auto _ : state) {
    qz::gotoxy(2, 6);
    qz::print("                            |  (P)lay game       |\n");
  }
  benchmark::DoNotOptimize(qz::host::framebuffer()[6 * 16 * 640]);
}
BENCHMARK(ConsoleLine);

// --- the reference frame -----------------------------------------------------------------

std::array<std::uint8_t, 640 * 480> plain;

// Every shape of the reference frame lies wholly on the screen: nothing is clipped.
inline void put(int x, int y, std::uint8_t c) { plain[static_cast<std::size_t>(y) * 640 + x] = c; }

void refcircle(int cx, int cy, int r, std::uint8_t c) {
  int dx = 0, dy = r, d = 1 - r;
  while (dx <= dy) {
    put(cx + dx, cy - dy, c), put(cx - dx, cy - dy, c), put(cx + dx, cy + dy, c);
    put(cx - dx, cy + dy, c), put(cx + dy, cy - dx, c), put(cx - dy, cy - dx, c);
    put(cx + dy, cy + dx, c), put(cx - dy, cy + dx, c);
    if (d < 0) {
      d += 2 * dx + 3;
    } else {
      d += 2 * (dx - dy) + 5;
      --dy;
    }
    ++dx;
  }
}

void refline(int x1, int y1, int x2, int y2, std::uint8_t c) {
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    put(x1, y1, c);
    if (x1 == x2 && y1 == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x1 += sx;
    if (e2 <= dx) err += dx, y1 += sy;
  }
}

// Four bubbles erased and drawn again a step on, and the ship drawn and erased.
void referenceframe(int i) {
  static const int bubbles[4][2] = {{100, 120}, {420, 90}, {160, 380}, {470, 330}};
  for (const auto& b : bubbles) {
    refcircle(b[0] + (i & 7), b[1], 40, 0);
    refcircle(b[0] + (i & 7) + 1, b[1] + 1, 40, 14);
  }
  for (std::uint8_t c : {std::uint8_t{15}, std::uint8_t{0}}) {
    refline(267, 210, 275, 190, c);
    refline(275, 190, 283, 210, c);
    refline(283, 210, 267, 210, c);
  }
}

void ReferenceFrame(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    referenceframe(i++);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(plain[200 * 640 + 100]);
}
BENCHMARK(ReferenceFrame)->UseRealTime();

// Remembers what each run measured, for the ratio at the end.
class Reporter : public benchmark::ConsoleReporter {
 public:
  Reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // One figure a benchmark: its only run, or the median of its repetitions.
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      if (r.run_type == Run::RT_Iteration && r.repetitions > 1) continue;
      const std::string name = r.run_name.str();
      const auto fps = r.counters.find("fps");
      const auto frames = r.counters.find("frames");
      if (fps != r.counters.end() && frames != r.counters.end()) {
        perframe[name] = 1e9 / fps->second.value;
      } else {
        perframe[name] =
            r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
      }
      if (fps != r.counters.end()) rate[name] = fps->second.value;
    }
  }
  std::map<std::string, double> perframe;  // ns
  std::map<std::string, double> rate;      // frames per second
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // The figures by the start of their names ("Play/trace:0/real_time" and the like).
  auto find = [&](const std::string& start) {
    for (auto it = reporter.perframe.begin(); it != reporter.perframe.end(); ++it)
      if (it->first.rfind(start, 0) == 0) return it;
    return reporter.perframe.end();
  };
  const auto ref = find("ReferenceFrame");
  if (ref == reporter.perframe.end()) return 0;
  std::printf("\nreference frame (8 circles of radius 40, 6 lines): %.0f ns\n", ref->second);
  for (const char* name : {"Play/trace:0", "Play/trace:1"}) {
    const auto game = find(name);
    if (game == reporter.perframe.end()) continue;
    std::printf("%-14s %9.0f frames/s, %7.0f ns a frame = %.2f x the reference frame%s\n", name,
                reporter.rate[game->first], game->second, game->second / ref->second,
                std::string(name) == "Play/trace:0" ? " (target: at most 2)" : "");
  }
  return 0;
}
