// The fixed-notation reader's strtod path, for C++ libraries without from_chars for double,
// against from_chars itself: every short text over the characters that matter, every field
// the generator writes, and the long, tiny and huge numbers at the edges of strtod.
#include "platform/charconv.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace instgen {
namespace {

void expect_same(const std::string& s) {
  double a = 7.5, b = 7.5;
  const char* first = s.data();
  const auto want = std::from_chars(first, first + s.size(), a, std::chars_format::fixed);
  const auto got = parse_fixed_by_strtod(first, first + s.size(), b);
  ASSERT_EQ(static_cast<int>(got.ec), static_cast<int>(want.ec)) << '"' << s << '"';
  ASSERT_EQ(got.ptr - first, want.ptr - first) << '"' << s << '"';
  if (std::isnan(a)) {
    ASSERT_TRUE(std::isnan(b)) << '"' << s << '"';
  } else {
    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << '"' << s << "\": " << a << " vs " << b;
  }
}

TEST(ParseFixed, EveryShortTextAgreesWithFromChars) {
  const std::string alphabet = "019.-+ eExXnaNiIf()_";
  std::vector<std::string> texts{""};
  for (std::size_t len = 1; len <= 4; ++len) {
    std::vector<std::string> longer;
    for (const std::string& t : texts) {
      if (t.size() + 1 != len) continue;
      for (char c : alphabet) longer.push_back(t + c);
    }
    for (const std::string& t : longer) expect_same(t);
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
}

TEST(ParseFixed, EveryFieldOfTheGeneratorAgrees) {
  char buf[32];
  for (int k = -99999; k <= 99999; ++k) {
    std::snprintf(buf, sizeof buf, "%s%d.%02d", k < 0 ? "-" : "", std::abs(k) / 100,
                  std::abs(k) % 100);
    expect_same(buf);
  }
  expect_same("-0.00");
}

TEST(ParseFixed, EdgesAgree) {
  const std::string zeros(400, '0');
  for (const std::string& s :
       {std::string("1") + zeros, "-1" + zeros + ".5", "0." + zeros + "1", "0." + zeros,
        "-0." + zeros + "17", std::string("123456789012345678901234567890.123456789"),
        std::string("9007199254740993"), std::string("0.1000000000000000055511151231257827"),
        std::string("1e5"), std::string("1.5e-3"), std::string("0x1p3"), std::string("infinity"),
        std::string("-INFINITYx"), std::string("nan(abc_1)"), std::string("nan(a b)"),
        std::string("4.35\r\n"), std::string("2.18   3")}) {
    expect_same(s);
  }
}

}  // namespace
}  // namespace instgen
