// The legacy "%5.2lf" field against an oracle built on glibc's exact digits: "%.80e" prints
// every decimal digit of the doubles the rules make, and the two rounding steps are applied to
// that text by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "generator/format.hpp"
#include "types/types.hpp"

namespace instgen {
namespace {

// Adds one unit in the last place of a string of decimal digits; true if it grew a digit.
bool increment(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return false;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
  return true;
}

std::string oracle_field(double x) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.80e", std::fabs(x));
  const std::string s = buf;
  const auto epos = s.find('e');
  std::string digits = s.substr(0, 1) + s.substr(2, epos - 2);  // 81 digits, d.ddd...
  int exp10 = std::stoi(s.substr(epos + 1));                  // value = 0.d1d2... * 10^(exp10+1)
  std::string cents;
  if (digits.find_first_not_of('0') == std::string::npos) {
    cents = "0";
  } else {
    // Step 1: 17 significant digits, half away from zero.
    std::string d17 = digits.substr(0, 17);
    if (digits[17] >= '5' && increment(d17)) {
      d17.pop_back();
      ++exp10;
    }
    // The digits d17 stand for d17 * 10^(exp10 - 16); hundredths are d17 * 10^(exp10 - 14).
    const int shift = exp10 - 14;
    if (shift >= 0) {
      cents = d17 + std::string(static_cast<std::size_t>(shift), '0');
    } else {
      // Step 2: drop -shift digits, half away from zero.
      const int keep = 17 + shift;
      if (keep < 0) {
        cents = "0";
      } else {
        cents = keep == 0 ? "0" : d17.substr(0, static_cast<std::size_t>(keep));
        if (d17[static_cast<std::size_t>(keep)] >= '5') increment(cents);
      }
    }
  }
  cents.erase(0, std::min(cents.find_first_not_of('0'), cents.size() - 1));
  while (cents.size() < 3) cents.insert(cents.begin(), '0');
  std::string body = cents.substr(0, cents.size() - 2) + "." + cents.substr(cents.size() - 2);
  if (std::signbit(x)) body.insert(body.begin(), '-');
  while (body.size() < 5) body.insert(body.begin(), ' ');
  return body;
}

TEST(Field, OracleAgreesWithPlatformExamples) {
  // Guards the oracle itself with examples whose text is known from the home platform.
  EXPECT_EQ(oracle_field(0.125), " 0.13");
  EXPECT_EQ(oracle_field(9.875), " 9.88");
  EXPECT_EQ(oracle_field(0.10499999999999999611), " 0.11");
  EXPECT_EQ(oracle_field(-0.0), "-0.00");
}

// Every code of every type: the types' code counts are checked against the rules in
// rules_test.
TEST(Field, EveryRuleValueMatchesTheOracle) {
  for (Type t : all_types) {
    const TypeInfo& info = type_info(t);
    for (std::uint32_t c = 0; c < info.pair_codes; ++c) {
      const double v = info.pair_value(c);
      ASSERT_EQ(legacy_field(v), oracle_field(v)) << info.tag << " pair code " << c;
    }
    for (std::uint32_t c = 0; c < info.weight_codes; ++c) {
      const double v = info.weight_value(c);
      ASSERT_EQ(legacy_field(v), oracle_field(v)) << info.tag << " weight code " << c;
    }
  }
}

TEST(Field, KnownTexts) {
  struct Case {
    double value;
    const char* text;
  } const cases[] = {
      {0.125, " 0.13"},
      {9.875, " 9.88"},
      {-0.125, "-0.13"},
      {TypeI::pair_value(30000 + 165), " 0.06"},
      {TypeI::pair_value(30000 + 315), " 0.11"},
      {TypeII::pair_value(510), "-5.09"},
      {TypeII::weight_value(450), " 1.08"},
      {TypeIII::weight_value(150), " 1.00"},
      {TypeI::pair_value(0), "-0.00"},
      {TypeI::pair_value(1), "-0.00"},
      {TypeI::pair_value(30000), " 0.00"},
      {TypeI::pair_value(59999), "10.00"},
      {TypeI::pair_value(29999), "-10.00"},
      {TypeI::weight_value(29999), " 5.00"},
      {TypeII::weight_value(29999), " 6.00"},
      {TypeIV::pair_value(0), "-10.00"},
      {1.0, " 1.00"},
      {0.004, " 0.00"},
      {0.005, " 0.01"},  // the double below 0.005 is 0.005000000000000000104...
      {0.0049999999999999999, " 0.01"},
      {0.004999999999999999, " 0.00"},
      {123456.785, "123456.79"},
      {9223372036854775808.0, "9223372036854775800.00"},
      {18446744073709549568.0, "18446744073709550000.00"},
      {1e-300, " 0.00"},
      {-1e-300, "-0.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(legacy_field(c.value), c.text) << c.value;
    EXPECT_EQ(oracle_field(c.value), c.text) << c.value;
  }
}

TEST(Field, UintDigits) {
  const struct {
    unsigned long long v;
    const char* text;
  } cases[] = {{0, "0"}, {7, "7"}, {10, "10"}, {99999, "99999"}, {18446744073709551615ull, "18446744073709551615"}};
  for (const auto& c : cases) {
    char buf[24];
    EXPECT_EQ(std::string(buf, format_uint(c.v, buf)), c.text);
  }
}

}  // namespace
}  // namespace instgen
