// The soak: game after game on the headless clock, with random keys from a fixed seed, and the
// game's own invariants checked after every frame. The program quits now and then from the menu
// and starts again in the same process, so every start-up is soaked too. The heap is sampled as
// it goes: once warmed up, it must not grow.
//
//   soak [FRAMES] [SEED]    10,000,000 frames from seed 1 unless told
//
// Exit status 0 when every frame kept every invariant and the heap stayed flat; 1 otherwise,
// with the first broken invariant on stderr.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "platform/host.h"
#include "platform/core/runtime.h"
#include "platform/core/screen/screen.h"
#include "soak/invariants.h"

#if defined(__SANITIZE_ADDRESS__)
#define QZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_ASAN 1
#endif
#endif
#ifdef QZ_ASAN
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using qz::platform::Micros;

// Bytes in use on the heap right now.
std::size_t heapbytes() {
#ifdef QZ_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
#endif
}

long peakrsskb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// splitmix64: the soak's own keys, the same on every machine.
struct Dice {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
  bool chance(unsigned in) { return below(in) == 0; }  // one in `in`
};

struct Tally {
  long long frames = 0, games = 0, runs = 0, waits = 0;
  long long goal = 0;
  long long alienframes = 0, magicframes = 0;
  int deepest = 1;  // the highest level reached
  bool broken = false;
};

// Keys as a player hammering the keyboard would type them: mostly the six action keys, now and
// then the pause, the sound key, Escape, a stray character or an extended key.
void playkey(Dice& dice, qz::platform::Keyboard& kb) {
  const unsigned roll = dice.below(1000);
  const qz::Char action[] = {qz::keyleft, qz::keyright, qz::keythrust,
                             qz::keyreverse, qz::keyhyper, qz::keyfire};
  if (roll < 850) kb.type(action[dice.below(6)]);
  else if (roll < 900) kb.type('p');
  else if (roll < 920) kb.type('s');
  else if (roll < 922) kb.type(27);
  else if (roll < 960) kb.type(static_cast<std::uint8_t>(dice.below(256)));
  else kb.typeextended(static_cast<std::uint8_t>(dice.below(256)));
}

// A key for a game that waits: the menu, the pause, the key definition, the speed entry, the
// closing sequence.
void waitingkey(Dice& dice, qz::platform::Keyboard& kb) {
  static const char menu[] = "pppppppidsmcoutim";
  const unsigned roll = dice.below(1000);
  if (roll < 1) kb.type('q');
  else if (roll < 500) kb.type(static_cast<std::uint8_t>(menu[dice.below(sizeof menu - 1)]));
  else if (roll < 700) kb.type(static_cast<std::uint8_t>('0' + dice.below(10)));
  else if (roll < 780) kb.type(13);
  else if (roll < 800) kb.type(8);
  else if (roll < 820) kb.type(27);
  else if (roll < 960) kb.type(static_cast<std::uint8_t>(dice.below(256)));
  else kb.typeextended(static_cast<std::uint8_t>(dice.below(256)));
}

bool fail(Tally& tally, const std::string& what) {
  std::fprintf(stderr, "soak: frame %lld (game %lld, run %lld): %s\n", tally.frames, tally.games,
               tally.runs, what.c_str());
  tally.broken = true;
  return false;
}

bool check(Tally& tally) {
  const std::string broken = qz::proof::brokeninvariant();
  return broken.empty() || fail(tally, broken);
}

class SoakBackend final : public qz::platform::Backend {
 public:
  SoakBackend(Dice& dice, Tally& tally) : dice_(dice), tally_(tally) {}
  Micros now() const override { return clock_->now(); }
  void waituntil(Micros t) override { clock_->waituntil(t); }
  bool waitkey() override {
    ++tally_.waits;
    if (++waitsinframe_ > 100000) {
      fail(tally_, "the game has waited for 100000 keys without a frame");
      throw qz::host::Left(1);
    }
    waitingkey(dice_, qz::platform::runtime().keyboard);
    return true;
  }
  void framebegun(long long) override {
    waitsinframe_ = 0;
    if (dice_.below(5) < 2) playkey(dice_, qz::platform::runtime().keyboard);
  }
  void frameended(long long) override {
    ++tally_.frames;
    if (qz::endofgame == 1) ++tally_.games;
    tally_.alienframes += qz::livalien == 1;
    tally_.magicframes += qz::cryisalive == 1;
    tally_.deepest = std::max<int>(tally_.deepest, qz::level);
    if (!check(tally_)) throw qz::host::Left(1);
    if (tally_.frames >= tally_.goal) throw qz::host::Left(0);
    if (tally_.frames % sampleevery == 0) sample();
  }

  static constexpr long long sampleevery = 100'000;
  static inline std::size_t heapwarm = 0, heapmax = 0;
  static inline long long warmat = 0;

 private:
  void sample() const {
    const std::size_t heap = heapbytes();
    if (tally_.frames <= warmat) {
      heapwarm = heapmax = heap;
    } else if (heap > heapmax) {
      heapmax = heap;
    }
    if (tally_.frames % (10 * sampleevery) == 0) {
      std::fprintf(stderr, "soak: %lld frames, %lld games, %lld runs, heap %zu bytes, peak RSS %ld kB\n",
                   tally_.frames, tally_.games, tally_.runs, heap, peakrsskb());
    }
  }
  std::unique_ptr<qz::platform::Backend> clock_ = qz::platform::makeheadless();
  Dice& dice_;
  Tally& tally_;
  long long waitsinframe_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Tally tally;
  tally.goal = argc > 1 ? std::atoll(argv[1]) : 10'000'000;
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  if (tally.goal < 1) {
    std::fprintf(stderr, "usage: soak [FRAMES] [SEED]\n");
    return 2;
  }
  // The first tenth of the soak warms up: every buffer that grows at all has grown by then.
  SoakBackend::warmat = std::max(SoakBackend::sampleevery, tally.goal / 10 / SoakBackend::sampleevery *
                                                               SoakBackend::sampleevery);
  Dice dice{seed};
  bool over = false;
  while (!over) {
    ++tally.runs;
    qz::resetstate();
    qz::platform::resetscreen();
    auto rt = std::make_unique<qz::platform::Runtime>();
    rt->backend = std::make_unique<SoakBackend>(dice, tally);
    rt->keephistory = false;  // as a run without --wav
    rt->seed = static_cast<std::uint32_t>(seed * 1000003u + static_cast<std::uint64_t>(tally.runs));
    qz::platform::install(std::move(rt));
    try {
      qz::main();  // the player quit from the menu: start again
    } catch (const qz::host::Left&) {
      over = tally.broken || tally.frames >= tally.goal;
    }
  }
  qz::platform::install(nullptr);
  std::fflush(stderr);

  std::printf("soak: %lld frames, %lld games, %lld runs, %lld waits for a key\n", tally.frames,
              tally.games, tally.runs, tally.waits);
  std::printf("soak: deepest level %d, %lld frames with an alien, %lld with a magic bubble\n",
              tally.deepest, tally.alienframes, tally.magicframes);
  std::printf("soak: heap %zu bytes after warm-up, at most %zu bytes after; peak RSS %ld kB\n",
              SoakBackend::heapwarm, SoakBackend::heapmax, peakrsskb());
  std::fflush(stdout);
  if (tally.broken) return 1;
  // A little slack for the allocator's own rounding; a real growth is far larger.
  if (tally.goal > SoakBackend::warmat + SoakBackend::sampleevery &&
      SoakBackend::heapmax > SoakBackend::heapwarm + 64 * 1024) {
    std::fprintf(stderr, "soak: the heap grew by %zu bytes after warm-up\n",
                 SoakBackend::heapmax - SoakBackend::heapwarm);
    return 1;
  }
  std::printf("soak: every invariant held after every frame; the heap stayed flat\n");
  return 0;
}
