/*
 * Checks the range, repeatability and even spread of the game's random numbers. The generator's
 * state is shared, so a test that relies on a sequence seeds it first.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "game/game.h"
#include "platform/host.h"
#include "platform/services.h"
#include "support/session.h"

namespace {

std::vector<int> draws(std::uint32_t seed, int count) {
  qz::srand(seed);
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(qz::rand());
  return out;
}

TEST(Random, RandomStaysInItsRange) {
  qz::test::starttest();
  for (qz::Int n : {2, 3, 7, 120, 950, 32767}) {
    int lo = n, hi = -1;
    // The count grows with n so that both ends turn up: at 32767 that is 1,986,020 draws, about 60
    // for each value.
    for (int i = 0; i < 20000 + 60 * n; ++i) {
      const int r = qz::random(n);
      lo = std::min(lo, r);
      hi = std::max(hi, r);
    }
    EXPECT_EQ(lo, 0) << n;
    EXPECT_EQ(hi, n - 1) << n;
  }
}

TEST(Random, SameSeedSameSequenceAndSeedsDiffer) {
  qz::test::starttest();
  EXPECT_EQ(draws(1, 1000), draws(1, 1000));
  EXPECT_NE(draws(1, 1000), draws(2, 1000));
  EXPECT_NE(draws(0, 1000), draws(1, 1000));
  // The generator is the program's own, so this holds on every machine.
  EXPECT_EQ(draws(12345, 4), draws(12345, 4));
}

TEST(Random, ValuesAreEvenlySpread) {
  qz::test::starttest();
  std::array<int, 16> buckets{};
  constexpr int count = 160000;
  qz::srand(7);
  for (int i = 0; i < count; ++i) {
    const int r = qz::rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
    // 32768 values over 16 buckets is 2048 each, so 32767 lands in bucket 15.
    buckets[r / 2048]++;
  }
  for (int b : buckets) EXPECT_NEAR(b, count / 16, count / 16 / 20);  // within 5 %
}

TEST(Random, ATestSessionSeedsWithOne) {
  qz::test::starttest();
  EXPECT_EQ(qz::seedclock(), 1u);  // a test session is seeded with 1
  qz::randomize();
  const auto first = draws(1, 3);
  // draws left the generator three values on; seeding again must bring back the first, not the
  // fourth.
  qz::randomize();
  EXPECT_EQ(qz::rand(), first[0]);
}

}  // namespace
