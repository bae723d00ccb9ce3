// The two-halves 128-bit integer against the compiler's own where it has one, over edge
// values and random operands of every width; elsewhere against identities that hold exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generator/u128.hpp"

namespace instgen {
namespace {

using P = PortableU128;

// SplitMix64: a fixed, portable stream of test operands.
struct Operands {
  std::uint64_t x = 0x9E3779B97F4A7C15u;
  std::uint64_t next() {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // A value of `bits` significant bits at most, so that every width of divisor and dividend
  // occurs, with runs of ones and zeros at the top of the word.
  P value(int bits) {
    const P v = P::from_halves(next(), next());
    return bits >= 128 ? v : v & ((P{1} << bits) - 1);
  }
};

std::vector<P> edge_values() {
  std::vector<P> v;
  for (int s : {0, 1, 31, 32, 33, 62, 63, 64, 65, 95, 96, 126, 127}) {
    v.push_back(P{1} << s);
    v.push_back((P{1} << s) - 1);
    v.push_back((P{1} << s) + 1);
  }
  v.push_back(P::from_halves(~std::uint64_t{0}, ~std::uint64_t{0}));
  v.push_back(P::from_halves(0xFFFFFFFF00000000u, 0x00000000FFFFFFFFu));
  v.push_back(P{100000000000000000u});
  return v;
}

std::vector<P> operands() {
  std::vector<P> v = edge_values();
  Operands gen;
  for (int bits = 1; bits <= 128; ++bits)
    for (int k = 0; k < 6; ++k) v.push_back(gen.value(bits));
  return v;
}

TEST(PortableU128, ConversionsLikeTheBuiltInType) {
  EXPECT_EQ(P{-1}, P::from_halves(~std::uint64_t{0}, ~std::uint64_t{0}));
  EXPECT_EQ(P{std::int64_t{-2}}.low(), ~std::uint64_t{0} - 1);
  EXPECT_EQ(P{~std::uint64_t{0}}.high(), 0u);
  EXPECT_EQ(static_cast<std::uint32_t>(P::from_halves(5, 0xAABBCCDD11223344u)), 0x11223344u);
  EXPECT_EQ(P{7}.bit_width(), 3);
  EXPECT_EQ((P{1} << 127).bit_width(), 128);
  EXPECT_EQ(P{0}.bit_width(), 0);
}

#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 native;

native to_native(P v) { return (native{v.high()} << 64) | v.low(); }

#define EXPECT_SAME(portable, builtin, what) \
  ASSERT_TRUE(to_native(portable) == (builtin)) << what << " of " << i << ", " << j

TEST(PortableU128, EveryOperationAsTheBuiltInType) {
  const auto ops = operands();
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const P a = ops[i];
    const native na = to_native(a);
    for (int s = 0; s < 128; ++s) {
      const std::size_t j = static_cast<std::size_t>(s);
      EXPECT_SAME(a << s, na << s, "<<");
      EXPECT_SAME(a >> s, na >> s, ">>");
    }
    for (std::size_t j = 0; j < ops.size(); ++j) {
      const P b = ops[j];
      const native nb = to_native(b);
      EXPECT_SAME(a + b, na + nb, "+");
      EXPECT_SAME(a - b, na - nb, "-");
      EXPECT_SAME(a * b, na * nb, "*");
      EXPECT_SAME(a & b, na & nb, "&");
      ASSERT_EQ(a < b, na < nb) << i << ", " << j;
      ASSERT_EQ(a == b, na == nb) << i << ", " << j;
      if (nb != 0) {
        EXPECT_SAME(a / b, na / nb, "/");
        EXPECT_SAME(a % b, na % nb, "%");
      }
    }
  }
}
#endif

// Identities that pin the arithmetic down without a reference type: they hold on every
// target, the ones without a native type included.
TEST(PortableU128, DivisionIdentities) {
  const auto ops = operands();
  for (const P& a : ops) {
    for (const P& b : ops) {
      if (b == 0) continue;
      const P q = a / b, r = a % b;
      ASSERT_TRUE(r < b);
      ASSERT_TRUE(q * b + r == a);
      // Without wrap-around: a product of w1- and w2-bit numbers has at least w1 + w2 - 1 bits.
      if (q != 0) {
        ASSERT_LE(q.bit_width() + b.bit_width(), a.bit_width() + 1);
      }
    }
  }
}

TEST(PortableU128, ProductsOfHalves) {
  const P max64{~std::uint64_t{0}};
  // (2^64 - 1)^2 = 2^128 - 2^65 + 1
  EXPECT_EQ(max64 * max64, P::from_halves(~std::uint64_t{0} - 1, 1));
  EXPECT_EQ(P{10000000000000000000u} * P{10000000000000000000u},
            P::from_halves(0x4B3B4CA85A86C47Au, 0x098A224000000000u));  // 10^38
  EXPECT_EQ((P{1} << 64) * (P{1} << 64), P{0});
}

}  // namespace
}  // namespace instgen
