#include "generator/random.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace instgen {
namespace {

TEST(Random, KnownSequenceAfterSeedOne) {
  Random r(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(r.rand(), e);
}

TEST(Random, SrandRestartsTheSequence) {
  Random r(7);
  const int first = r.rand();
  r.rand();
  r.srand(7);
  EXPECT_EQ(r.rand(), first);
}

TEST(Random, DrawsStayInFifteenBits) {
  Random r(5000);
  for (int i = 0; i < 100000; ++i) {
    const int v = r.rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, Random::max);
  }
}

TEST(Random, DiscardEqualsSingleSteps) {
  // Includes lengths past 2^32, where the state's period wraps.
  const std::uint64_t lengths[] = {0, 1, 2, 3, 64, 1000, 12497500, (1ull << 32) + 5, (1ull << 33) + 1000};
  for (std::uint64_t n : lengths) {
    Random jumped(3000);
    jumped.discard(n);
    Random stepped(3000);
    const std::uint64_t steps = n % (1ull << 32);  // the state has period 2^32
    for (std::uint64_t i = 0; i < steps; ++i) stepped.rand();
    EXPECT_EQ(jumped, stepped) << "n = " << n;
    EXPECT_EQ(jumped.rand(), stepped.rand()) << "n = " << n;
  }
}

TEST(Random, TwoDrawsAtOnceAreTwoSingleDraws) {
  // From every state whose low 16 bits are a stride apart, and a run from seed 1 long enough
  // to visit many high halves: the pair and the state after it, against two rand() calls.
  for (std::uint64_t x = 0; x < (1ull << 32); x += 65537) {
    Random two(static_cast<std::uint32_t>(x)), one(static_cast<std::uint32_t>(x));
    const Random::Two d = two.rand_two();
    ASSERT_EQ(d.first, one.rand()) << "state " << x;
    ASSERT_EQ(d.second, one.rand()) << "state " << x;
    ASSERT_EQ(two, one) << "state " << x;
  }
  Random two(1), one(1);
  for (int i = 0; i < 1000000; ++i) {
    const Random::Two d = two.rand_two();
    ASSERT_EQ(d.first, one.rand());
    ASSERT_EQ(d.second, one.rand());
  }
  EXPECT_EQ(two, one);
}

TEST(Random, DiscardComposes) {
  Random a(42), b(42);
  a.discard(1000);
  a.discard(2345);
  b.discard(3345);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace instgen
