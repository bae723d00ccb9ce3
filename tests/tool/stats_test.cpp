// An instance's figures: drawn from the generator they equal those of the instance in memory
// and of its file, every exact figure agrees with a plain count over the values and the means
// and deviations with a two-pass computation in long double; they do not depend on the order
// of the values; values a file cannot hold are refused. Then the command's rows as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <instgen/instgen.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "tools/stats_table.hpp"

namespace instgen {
namespace {

// The figures of a set of values, counted plainly: hundredths by rounding, the mean and the
// population deviation in two passes over long doubles.
struct Plain {
  std::int64_t sum = 0, min = 0, max = 0;
  std::uint64_t negative = 0, zero = 0, positive = 0;
  long double mean = 0, std = 0;
};
Plain plain(std::span<const double> v) {
  Plain p;
  p.min = p.max = std::llround(v[0] * 100);
  long double total = 0;
  for (double x : v) {
    const std::int64_t k = std::llround(x * 100);
    p.sum += k;
    p.min = std::min(p.min, k);
    p.max = std::max(p.max, k);
    (k < 0 ? p.negative : k == 0 ? p.zero : p.positive) += 1;
    total += x;
  }
  p.mean = total / static_cast<long double>(v.size());
  long double squares = 0;
  for (double x : v) squares += (x - p.mean) * (x - p.mean);
  p.std = std::sqrt(squares / static_cast<long double>(v.size()));
  return p;
}

void expect_plain(const ValueStats& s, std::span<const double> v) {
  const Plain p = plain(v);
  EXPECT_EQ(s.count, v.size());
  EXPECT_EQ(s.sum, p.sum);
  EXPECT_EQ(s.min, p.min);
  EXPECT_EQ(s.max, p.max);
  EXPECT_EQ(s.negative, p.negative);
  EXPECT_EQ(s.zero, p.zero);
  EXPECT_EQ(s.positive, p.positive);
  EXPECT_NEAR(s.mean, static_cast<double>(p.mean),
              1e-12 * (1 + std::fabs(static_cast<double>(p.mean))));
  EXPECT_NEAR(s.std, static_cast<double>(p.std), 1e-12 * (1 + static_cast<double>(p.std)));
}

TEST(Stats, DrawnEqualsHeldEqualsFileAndAgreesWithAPlainCount) {
  const struct {
    int N, tt;
    std::uint32_t seed;
  } cases[] = {{2, 1, 2}, {3, 4, 3}, {17, 2, 17}, {200, 3, 200}, {301, 1, 42}, {1000, 10, 1000}};
  for (Type t : all_types) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(type_tag(t)) + " N=" + std::to_string(c.N) +
                   " tt=" + std::to_string(c.tt));
      const Instance inst = generate(t, c.N, c.tt, c.seed);
      const Stats held = stats(inst);
      EXPECT_EQ(stats(t, c.N, c.tt, c.seed), held);
      EXPECT_EQ(held.N, c.N);
      expect_plain(held.weights, inst.weights());
      expect_plain(held.pairs, inst.pairs());
      // The file's text, as the generator writes it, read back.
      const std::string name = instance_file_name({t, c.N, c.tt, c.seed});
      auto src = memory_source(test::instance_text(t, c.N, c.tt, c.seed, Eol::lf));
      EXPECT_EQ(stats(load(*src, name)), held);
    }
  }
  EXPECT_EQ(stats(Type::III, 50, 2), stats(Type::III, 50, 2, 50));
}

TEST(Stats, AHandCountedInstance) {
  // Pairs -1.50, -0.00, 2.25 (the negative zero is a zero); weights 1.25, 2.50, 0.01.
  const Stats s = stats(Instance({1.25, 2.5, 0.01}, {-1.5, -0.0, 2.25}));
  EXPECT_EQ(s.N, 3);
  EXPECT_EQ(s.weights.sum, 376);
  EXPECT_EQ(s.weights.min, 1);
  EXPECT_EQ(s.weights.max, 250);
  EXPECT_EQ(s.pairs.sum, 75);
  EXPECT_EQ(s.pairs.min, -150);
  EXPECT_EQ(s.pairs.max, 225);
  EXPECT_EQ(s.pairs.mean, 0.25);
  // Deviations -1.75, -0.25, 2.00: squares 3.0625 + 0.0625 + 4, over 3.
  EXPECT_DOUBLE_EQ(s.pairs.std, std::sqrt(7.125 / 3));
  EXPECT_EQ(s.pairs.negative, 1u);
  EXPECT_EQ(s.pairs.zero, 1u);
  EXPECT_EQ(s.pairs.positive, 1u);
}

// Sums in doubles would change in their last bits with the order of the values; exact sums
// give the same figures for any order, at magnitudes up to the limit.
TEST(Stats, TheOrderOfTheValuesChangesNoBit) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::int64_t> k(-99999999, 99999999);
  const int N = 400;
  std::vector<double> w(N), d(static_cast<std::size_t>(pair_count(N)));
  for (double& x : w) x = static_cast<double>(k(rng)) / 100;
  for (double& x : d) x = static_cast<double>(k(rng)) / 100;
  const Stats first = stats(Instance(w, d));
  expect_plain(first.pairs, d);
  for (int round = 0; round < 3; ++round) {
    std::shuffle(w.begin(), w.end(), rng);
    std::shuffle(d.begin(), d.end(), rng);
    EXPECT_EQ(stats(Instance(w, d)), first);
  }
}

TEST(Stats, RefusesValuesNoFileHolds) {
  const struct {
    std::vector<double> w, d;
    const char* message;
  } cases[] = {
      {{1, 0.125, 1}, {1, 1, 1}, "weight of item 2 is 0.125, not a number with two decimals"},
      {{1, 1, 1},
       {1, 1, 1.001},
       "pair value of items 2 and 3 is 1.001, not a number with two decimals"},
      {{1, 1, 1}, {1, NAN, 1}, "pair value of items 1 and 3 is nan, not below 1e+06"},
      {{1e6, 1, 1}, {1, 1, 1}, "weight of item 1 is 1e+06, not below 1e+06"},
      {{1, 1, 1}, {-INFINITY, 1, 1}, "pair value of items 1 and 2 is -inf, not below 1e+06"},
  };
  for (const auto& c : cases) {
    try {
      stats(Instance(c.w, c.d));
      ADD_FAILURE() << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
    }
  }
  // The largest magnitude taken, and the unrounded values, which files never hold.
  EXPECT_EQ(stats(Instance({999999.99, 1}, {-999999.99})).pairs.min, -99999999);
  EXPECT_THROW(stats(generate(Type::I, 10, 1, Values::exact)), std::invalid_argument);
  EXPECT_THROW(stats(Type::I, 1, 1), std::invalid_argument);
  EXPECT_THROW(stats(Type::I, 10, 0), std::invalid_argument);
}

// The rows as text: exact hundredths, fixed decimals, and names quoted as each format needs.
TEST(StatsTable, RowsInEachFormat) {
  const Stats s = stats(Instance({1.25, 2.5, 0.01}, {-0.05, -0.0, 2.25}));
  using tool::StatsFormat;
  const struct {
    StatsFormat f;
    const char* name;
    bool first;
    std::string row;
  } cases[] = {
      {StatsFormat::csv, "a.txt", true,
       "a.txt,3,3.76,0.01,2.50,1.253333,-0.05,2.25,0.733333,1.072640,1,1,1\n"},
      {StatsFormat::csv, "a,\"b\".txt", true,
       "\"a,\"\"b\"\".txt\",3,3.76,0.01,2.50,1.253333,-0.05,2.25,0.733333,1.072640,1,1,1\n"},
      {StatsFormat::json, "d\\\"x\n", false,
       ",\n  {\"name\": \"d\\\\\\\"x\\u000a\", \"N\": 3, \"weight_sum\": 3.76, \"weight_min\": "
       "0.01, "
       "\"weight_max\": 2.50, \"weight_mean\": 1.253333, \"pair_min\": -0.05, \"pair_max\": 2.25, "
       "\"pair_mean\": 0.733333, \"pair_std\": 1.072640, \"negative\": 1, \"zero\": 1, "
       "\"positive\": 1}"},
      {StatsFormat::table, "a.txt", true,
       "a.txt                       3        3.76       0.01       2.50    1.253333    -0.05     "
       "2.25   0.733333  "
       "1.072640         1         1         1\n"},
      {StatsFormat::markdown, "a|b.txt", true,
       "| a\\|b.txt               |      3 |        3.76 |       0.01 |       2.50 |    1.253333 | "
       "   -0.05 |     "
       "2.25 |   0.733333 |  1.072640 |         1 |         1 |         1 |\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(tool::stats_row(c.f, c.name, s, c.first), c.row);
  // Every heading line has as many columns as a row, and a JSON array is closed.
  EXPECT_EQ(tool::stats_head(StatsFormat::csv),
            "name,N,weight_sum,weight_min,weight_max,weight_mean,pair_min,pair_max,pair_mean,pair_"
            "std,negative,"
            "zero,positive\n");
  const std::string md = tool::stats_head(StatsFormat::markdown);
  const std::string row = tool::stats_row(StatsFormat::markdown, "a.txt", s, true);
  EXPECT_EQ(md.substr(0, md.find('\n')).size(), row.size() - 1);
  EXPECT_EQ(md.substr(md.find('\n') + 1).size(), row.size());
  EXPECT_EQ(tool::stats_head(StatsFormat::json) + tool::stats_tail(StatsFormat::json), "[\n]\n");
}

}  // namespace
}  // namespace instgen
