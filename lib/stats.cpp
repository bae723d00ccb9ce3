#include <algorithm>
#include <cmath>
#include <instgen/stats.hpp>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator/text.hpp"
#include "generator/u128.hpp"
#include "lib/generated.hpp"
#include "platform/charconv.hpp"
#include "platform/threads.hpp"

namespace instgen {

namespace {

// A value's number of hundredths, when it is one: the double nearest k / 100 for an integer
// k (division is correctly rounded, so k / 100.0 is that double, and -0.0 gives k = 0), of
// magnitude below max_stats_value (so the rounding of v * 100 cannot miss k).
bool hundredths(double v, std::int64_t& k) {
  if (!(std::fabs(v) < max_stats_value)) return false;  // NaN too
  const double a = v * 100.0;
  k = static_cast<std::int64_t>(a < 0 ? a - 0.5 : a + 0.5);
  return static_cast<double>(k) / 100.0 == v;
}

[[noreturn]] void not_hundredths(const std::string& what, double v) {
  throw std::invalid_argument(
      what + " is " + shortest_text(v) +
      (std::fabs(v) < max_stats_value ? ", not a number with two decimals as the instance files hold them"
                                      : ", not below " + shortest_text(max_stats_value) + " in magnitude"));
}

double to_double(u128 x) {
  return static_cast<double>(static_cast<std::uint64_t>(x >> 64)) * 18446744073709551616.0 +
         static_cast<double>(static_cast<std::uint64_t>(x));
}

// Exact sums of hundredths. With |k| < 10^8 and fewer than 2^33 values, the sum stays below
// 2^60 and the sum of squares below 2^87, so that n Q - S^2 fits 128 bits.
class Tally {
 public:
  // `times` values of k hundredths each.
  void add(std::int64_t k, std::uint64_t times) {
    if (times == 0) return;
    count_ += times;
    sum_ += k * static_cast<std::int64_t>(times);
    const auto m = static_cast<std::uint64_t>(k < 0 ? -k : k);
    squares_ = squares_ + u128(m * m) * u128(times);
    min_ = std::min(min_, k);
    max_ = std::max(max_, k);
    (k < 0 ? negative_ : k == 0 ? zero_ : positive_) += times;
  }

  // The values of v; where(i) names the i-th of them in an error.
  template <class Where>
  void add(std::span<const double> v, Where&& where) {
    // Blocks of values summed without a branch, so that the loop runs in vector registers:
    // |k| < 10^8 fits 32 bits, and 1024 squares below 2^54 add up in 64.
    constexpr std::size_t block = 1024;
    for (std::size_t b = 0; b < v.size(); b += block) {
      const std::size_t e = std::min(v.size(), b + block);
      std::int64_t s = 0;
      std::uint64_t q = 0, neg = 0, zero = 0;
      std::int32_t lo = std::numeric_limits<std::int32_t>::max(),
                   hi = std::numeric_limits<std::int32_t>::min();
      int bad = 0;
      for (std::size_t i = b; i < e; ++i) {
        const double x = v[i];
        const int small = std::fabs(x) < max_stats_value;  // NaN is not
        const double a = small ? x * 100.0 : 0.0;
        const auto k = static_cast<std::int32_t>(a + std::copysign(0.5, a));
        bad |= (1 - small) | (static_cast<double>(k) / 100.0 != x);
        s += k;
        q += static_cast<std::uint64_t>(static_cast<std::int64_t>(k) * k);
        lo = std::min(lo, k);
        hi = std::max(hi, k);
        neg += k < 0;
        zero += k == 0;
      }
      if (bad) {
        std::int64_t k = 0;
        for (std::size_t i = b; i < e; ++i) {
          if (!hundredths(v[i], k)) not_hundredths(where(i), v[i]);
        }
      }
      const std::uint64_t n = e - b;
      count_ += n;
      sum_ += s;
      squares_ = squares_ + u128(q);
      min_ = std::min<std::int64_t>(min_, lo);
      max_ = std::max<std::int64_t>(max_, hi);
      negative_ += neg;
      zero_ += zero;
      positive_ += n - neg - zero;
    }
  }

  // Adds the values another tally counted: sums are exact, so parts may be counted apart.
  void add(const Tally& o) {
    count_ += o.count_;
    sum_ += o.sum_;
    squares_ = squares_ + o.squares_;
    min_ = std::min(min_, o.min_);
    max_ = std::max(max_, o.max_);
    negative_ += o.negative_;
    zero_ += o.zero_;
    positive_ += o.positive_;
  }

  ValueStats result() const {
    ValueStats r;
    r.count = count_;
    if (count_ == 0) return r;
    r.sum = sum_;
    r.min = min_;
    r.max = max_;
    r.negative = negative_;
    r.zero = zero_;
    r.positive = positive_;
    const double n = static_cast<double>(count_);
    r.mean = static_cast<double>(sum_) / (100.0 * n);
    const auto s = static_cast<std::uint64_t>(sum_ < 0 ? -sum_ : sum_);
    // n Q - S^2 >= 0 (Cauchy-Schwarz); exact, and rounded once to a double.
    const u128 spread = u128(count_) * squares_ - u128(s) * u128(s);
    r.std = std::sqrt(to_double(spread)) / (100.0 * n);
    return r;
  }

 private:
  std::uint64_t count_ = 0;
  std::int64_t sum_ = 0;
  u128 squares_ = 0;
  std::int64_t min_ = std::numeric_limits<std::int64_t>::max();
  std::int64_t max_ = std::numeric_limits<std::int64_t>::min();
  std::uint64_t negative_ = 0, zero_ = 0, positive_ = 0;
};

std::string item(std::size_t i) { return std::to_string(i + 1); }

// Where the index-th value lies: "weight 7", "pair 1 2" (item numbers from 1, as in files).
struct PairWhere {
  int N;
  std::string operator()(std::size_t index) const {
    int i = 0;
    while (pairs_before_row(N, i + 1) <= index) ++i;
    const std::uint64_t j = static_cast<std::uint64_t>(i) + 1 + (index - pairs_before_row(N, i));
    return "pair value of items " + item(static_cast<std::uint64_t>(i)) + " and " + item(j);
  }
};

// Adds every code's count of values to t, each value from the rule's table of file values.
void add_counts(Tally& t, const std::vector<std::uint64_t>& counts,
                const std::vector<double>& values, const char* what) {
  for (std::size_t c = 0; c < counts.size(); ++c) {
    if (counts[c] == 0) continue;
    std::int64_t k = 0;
    if (!hundredths(values[c], k)) not_hundredths(what, values[c]);
    t.add(k, counts[c]);
  }
}

// The pair values in parts, each counted on its own on any thread, and the counts added up.
Tally pair_tally(std::span<const double> d, int N) {
  constexpr std::size_t part = std::size_t{1} << 20;
  const std::size_t parts = (d.size() + part - 1) / part;
  std::vector<Tally> tallies(std::max<std::size_t>(parts, 1));
  for_each_parallel(0, static_cast<int>(parts) - 1, parts > 1 ? default_threads() : 1, [&](int k) {
    const std::size_t first = static_cast<std::size_t>(k) * part;
    const std::span<const double> values(d.data() + first, std::min(part, d.size() - first));
    tallies[static_cast<std::size_t>(k)].add(
        values, [&](std::size_t i) { return PairWhere{N}(first + i); });
  });
  Tally t;
  for (const Tally& x : tallies) t.add(x);
  return t;
}

}  // namespace

Stats stats(const Instance& inst) {
  Stats s;
  s.N = inst.size();
  Tally w;
  w.add(std::span<const double>(inst.weights()),
        [](std::size_t i) { return "weight of item " + item(i); });
  s.weights = w.result();
  s.pairs = pair_tally(inst.pairs(), s.N).result();
  return s;
}

// The values a generated instance holds depend only on its draws' codes: the stream is drawn
// as generate() draws it, and only the number of draws of each key is kept. One increment per
// value, and the figures from the counts.
Stats stats(Type type, int N, int tt, std::uint32_t seed) {
  check_instance_args(N, tt);
  const TypeInfo& info = type_info(type);
  Stats s;
  s.N = N;
  visit_type(type, [&](auto T) {
    using Ty = decltype(T);
    Random r = weight_pass_start(info, N, seed, tt);
    std::vector<std::uint64_t> weight_counts(Ty::weight_codes);
    for (int i = 0; i < N; ++i) ++weight_counts[Ty::draw_weight(r)];

    r = instance_start(info, N, seed, tt);
    std::vector<std::uint64_t> key_counts(Ty::pair_keys);
    const std::uint64_t pairs = pair_count(N);
    for (std::uint64_t k = 0; k < pairs; ++k) ++key_counts[Ty::draw_pair_key(r)];
    std::vector<std::uint64_t> pair_counts(Ty::pair_codes);
    for (std::uint32_t key = 0; key < Ty::pair_keys; ++key)
      pair_counts[Ty::code_of_key(key)] += key_counts[key];

    Tally w, p;
    add_counts(w, weight_counts, value_table(Ty::weight_codes, Ty::weight_value, Values::file),
               "a weight");
    add_counts(p, pair_counts, value_table(Ty::pair_codes, Ty::pair_value, Values::file),
               "a pair value");
    s.weights = w.result();
    s.pairs = p.result();
  });
  return s;
}

Stats stats(Type type, int N, int tt) { return stats(type, N, tt, static_cast<std::uint32_t>(N)); }

}  // namespace instgen
