// Every (rule, code) input against the x87 extended format of long double on x86 (64- and
// 32-bit), the precision the home platform computes the rules in.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "generator/format.hpp"
#include "generator/random.hpp"
#include "rules_oracle.hpp"
#include "types/types.hpp"

namespace instgen {
namespace {

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
constexpr bool have_oracle = true;
#else
constexpr bool have_oracle = false;
#endif

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

#define REQUIRE_ORACLE()                                     \
  do {                                                       \
    if (!have_oracle) {                                      \
      GTEST_SKIP() << "needs x86 long double as oracle"; \
    }                                                        \
  } while (false)

TEST(Rules, TypeIPairsAllCodes) {
  REQUIRE_ORACLE();
  for (std::uint32_t code = 0; code < TypeI::pair_codes; ++code) {
    const int s = code >= 30000 ? 1 : -1, k = static_cast<int>(code % 30000);
    ASSERT_EQ(bits(TypeI::pair_value(code)), bits(oracle::i_pair(s, k))) << "code " << code;
  }
}

TEST(Rules, TypeIIPairsAllCodes) {
  REQUIRE_ORACLE();
  for (std::uint32_t code = 0; code < TypeII::pair_codes; ++code) {
    const int s = code >= 30000 ? 1 : -1, k = static_cast<int>(code % 30000);
    ASSERT_EQ(bits(TypeII::pair_value(code)), bits(oracle::ii_pair(s, k))) << "code " << code;
  }
}

TEST(Rules, WeightsAllCodes) {
  REQUIRE_ORACLE();
  for (int k = 0; k < 30000; ++k) {
    const auto code = static_cast<std::uint32_t>(k);
    ASSERT_EQ(bits(TypeI::weight_value(code)), bits(oracle::i_weight(k))) << "k " << k;
    ASSERT_EQ(bits(TypeII::weight_value(code)), bits(oracle::ii_weight(k))) << "k " << k;
  }
  for (std::uint32_t code = 0; code < TypeIII::weight_codes; ++code) {
    const int s = code >= 3000 ? 1 : -1, k = static_cast<int>(code % 3000);
    ASSERT_EQ(bits(TypeIII::weight_value(code)), bits(oracle::iii_weight(s, k))) << "code " << code;
  }
}

// The rule's steps in plain double arithmetic, each result rounded to double.
using oracle::type_i_pair_in_double;

TEST(Rules, ExtendedPrecisionDiffersFromDouble) {
  // k = 165: the extended result is the double nearest 0.055, plain double arithmetic gives
  // the one below; this is what makes the file say 0.06.
  EXPECT_EQ(TypeI::pair_value(30000 + 165), 0.055);
  EXPECT_NE(TypeI::pair_value(30000 + 165), type_i_pair_in_double(165, 1));
  int differ = 0;
  for (std::uint32_t code = 0; code < 60000; ++code) {
    const double k = code % 30000, s = code >= 30000 ? 1 : -1;
    if (TypeI::pair_value(code) != type_i_pair_in_double(k, s)) ++differ;
  }
  EXPECT_GT(differ, 1000);
}

TEST(Rules, SmallIntegerTypes) {
  const double iii[] = {-1, 0, 1}, iv[] = {-10, 0, 10};
  for (std::uint32_t c = 0; c < 3; ++c) {
    EXPECT_EQ(bits(TypeIII::pair_value(c)), bits(iii[c]));
    EXPECT_EQ(bits(TypeIV::pair_value(c)), bits(iv[c]));  // zeros are +0
  }
  EXPECT_EQ(TypeIV::weight_value(0), 1.0);
}

TEST(Rules, SignsAndZeros) {
  EXPECT_TRUE(std::signbit(TypeI::pair_value(0)));        // k = 0, s = -1: -0
  EXPECT_EQ(bits(TypeI::pair_value(30000)), bits(0.0));   // k = 0, s = +1: +0
  for (std::uint32_t code = 0; code < 60000; ++code) {
    if (code % 30000 != 0) {
      ASSERT_NE(TypeI::pair_value(code), 0.0);
    }
    const double v = TypeII::pair_value(code);
    ASSERT_GE(std::fabs(v), 5.0);
    ASSERT_LT(std::fabs(v), 10.0);
    ASSERT_EQ(v > 0, code >= 30000);
  }
  EXPECT_EQ(TypeIII::weight_value(0), 1.0);
  EXPECT_EQ(TypeIII::weight_value(3000), 1.0);
  for (std::uint32_t code = 0; code < 6000; ++code) {
    const double w = TypeIII::weight_value(code);
    ASSERT_GT(w, 0.9);
    ASSERT_LT(w, 1.1);
  }
}

TEST(Rules, DrawOrderSignBeforeRemainder) {
  // Draw 1 is odd (+1); with seed 1 the draws are 41, 18467, ...
  Random r(1);
  EXPECT_EQ(TypeI::draw_pair(r), 30000u + 18467u);
  Random q(1);
  EXPECT_EQ(TypeIII::draw_weight(q), 3000u + 18467u % 3000u);
  Random p(1);
  EXPECT_EQ(TypeIV::draw_pair(p), 41u % 3u);
  EXPECT_EQ(TypeIV::draw_weight(p), 0u);
  EXPECT_EQ(p.rand(), 18467);  // the weight took no draw
}

TEST(Rules, PairDrawsAndKeysFollowTheRuleLiterally) {
  // A million pairs reach every value of a draw, those from 30000 up (taken mod 30000 by
  // types I and II) among them. The code, and the code of the key drawn from the same
  // state, must be what the rule taken literally gives: its rand() calls one by one.
  struct Case {
    Type type;
    std::uint32_t (*literal)(Random&);
  };
  const Case cases[] = {
      {Type::I, [](Random& r) { const auto s = static_cast<std::uint32_t>(r.rand() & 1); return s * 30000 + static_cast<std::uint32_t>(r.rand() % 30000); }},
      {Type::II, [](Random& r) { const auto s = static_cast<std::uint32_t>(r.rand() & 1); return s * 30000 + static_cast<std::uint32_t>(r.rand() % 30000); }},
      {Type::III, [](Random& r) { return static_cast<std::uint32_t>(r.rand() % 3); }},
      {Type::IV, [](Random& r) { return static_cast<std::uint32_t>(r.rand() % 3); }},
  };
  for (const Case& c : cases) {
    visit_type(c.type, [&](auto T) {
      using Ty = decltype(T);
      Random by_code(5000), by_key(5000), plain(5000);
      for (int n = 0; n < 1000000; ++n) {
        const std::uint32_t want = c.literal(plain);
        ASSERT_EQ(Ty::draw_pair(by_code), want) << Ty::tag << " pair " << n;
        const std::uint32_t key = Ty::draw_pair_key(by_key);
        ASSERT_LT(key, Ty::pair_keys);
        ASSERT_EQ(Ty::code_of_key(key), want) << Ty::tag << " pair " << n;
      }
      EXPECT_EQ(by_key, plain);
    });
  }
}

// The types of the home platform's files as their rules give them: tag, place in the table,
// the gaps of their lines and the number of codes the draws reduce to.
TEST(Rules, HomePlatformTypes) {
  struct Case {
    const char* tag;
    int index;
    std::string_view pair_gap, weight_gap;
    std::uint32_t pair_codes, weight_codes;
  } const cases[] = {
      {"I", 0, "   ", "   ", 2 * 30000, 30000},
      {"II", 1, "   ", "  ", 2 * 30000, 30000},
      {"III", 2, "   ", "   ", 3, 2 * 3000},
      {"IV", 3, "   ", "   ", 3, 1},
  };
  for (const Case& c : cases) {
    const auto parsed = type_from_tag(c.tag);
    ASSERT_TRUE(parsed.has_value()) << c.tag;
    const TypeInfo& info = type_info(*parsed);
    EXPECT_EQ(static_cast<int>(*parsed), c.index) << c.tag;
    EXPECT_EQ(info.id, *parsed) << c.tag;
    EXPECT_EQ(info.tag, c.tag);
    EXPECT_EQ(info.layout.pair_gap, c.pair_gap) << c.tag;
    EXPECT_EQ(info.layout.weight_gap, c.weight_gap) << c.tag;
    EXPECT_EQ(info.pair_codes, c.pair_codes) << c.tag;
    EXPECT_EQ(info.weight_codes, c.weight_codes) << c.tag;
  }
}

// Every type of the table: its tag names it and nothing else does; its draws give codes
// below its counts and take as many draws as it says; its layout's gaps are blanks and its
// widest pair field is the widest its rules give.
TEST(Rules, EveryTypeOfTheTable) {
  for (std::size_t i = 0; i < std::size(all_types); ++i) {
    const Type t = all_types[i];
    const TypeInfo& info = type_info(t);
    EXPECT_EQ(static_cast<std::size_t>(t), i);
    EXPECT_EQ(info.id, t);
    EXPECT_EQ(info.tag, type_tag(t));
    EXPECT_EQ(type_from_tag(info.tag), t) << info.tag;
    for (std::string_view gap : {info.layout.pair_gap, info.layout.weight_gap}) {
      EXPECT_FALSE(gap.empty()) << info.tag;
      EXPECT_EQ(gap.find_first_not_of(' '), std::string_view::npos) << info.tag;
    }
    visit_type(t, [&](auto T) {
      using Ty = decltype(T);
      EXPECT_EQ(Ty::id, t);
      std::size_t widest = 0;
      for (std::uint32_t code = 0; code < Ty::pair_codes; ++code)
        widest = std::max(widest, legacy_field(Ty::pair_value(code)).size());
      EXPECT_EQ(Ty::layout.pair_field, widest) << Ty::tag;
      Random r(7), counted(7);
      for (int n = 0; n < 100000; ++n) {
        ASSERT_LT(Ty::draw_pair(r), Ty::pair_codes) << Ty::tag << " pair " << n;
        counted.discard(Ty::pair_draws);
        ASSERT_LT(Ty::draw_weight(r), Ty::weight_codes) << Ty::tag << " weight " << n;
        counted.discard(Ty::weight_draws);
      }
      EXPECT_EQ(r, counted) << Ty::tag;
    });
  }
  // A number past the table is no type: it has no tag, and no type's rules stand in for it.
  const auto past = static_cast<Type>(std::size(all_types));
  EXPECT_EQ(type_tag(past), "");
  EXPECT_THROW(type_info(past), std::invalid_argument);
  // Tags are upper-case Roman numerals and case-sensitive: no other text is a type.
  for (const char* other : {"not-a-type", "i", "iv", "", " I", "I ", "I,II"}) {
    EXPECT_FALSE(type_from_tag(other)) << other;
  }
}

}  // namespace
}  // namespace instgen
