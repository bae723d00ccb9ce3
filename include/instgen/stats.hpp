#pragma once
// What an instance looks like in figures: for its weights and for its pair values, the count,
// sum, least and greatest value, mean, standard deviation and the counts of negative, zero and
// positive values.
//
// The figures are of the values as the instance files hold them: numbers with two decimals.
// Each value is taken as its exact number of hundredths, an integer, and the sums are exact
// integer sums of those, so that figures computed from the generator and from a file of the
// same instance are the same to the bit, whatever order the values come in. From the exact
// sums (n values, hundredths k_i, S = sum k_i, Q = sum k_i^2):
//   mean = S / (100 n), rounded once to a double;
//   std  = sqrt(n Q - S^2) / (100 n), the population standard deviation (divided by n, not
//          n - 1, as numpy.std by default), from the exact integer n Q - S^2.
// -0.00 is a zero.

#include <cstdint>
#include <instgen/export.hpp>
#include <instgen/instance.hpp>
#include <instgen/type.hpp>

namespace instgen {

// The largest magnitude a value may have for its figures: below it every sum above is exact
// in 64 and 128 bits for any N up to max_n. The generator's values are all below 30.
inline constexpr double max_stats_value = 1e6;

// Figures of one set of values (the weights, or the pair values).
struct ValueStats {
  std::uint64_t count = 0;
  // Exact, in hundredths: 1.25 is 125.
  std::int64_t sum = 0, min = 0, max = 0;
  double mean = 0, std = 0;
  std::uint64_t negative = 0, zero = 0, positive = 0;

  friend bool operator==(const ValueStats&, const ValueStats&) = default;
};

struct Stats {
  int N = 0;
  ValueStats weights, pairs;

  friend bool operator==(const Stats&, const Stats&) = default;
};

// The figures of an instance in memory. Throws std::invalid_argument naming the first value
// that is not a number of hundredths (as Values::exact gives them) or whose magnitude is not
// below max_stats_value.
INSTGEN_API Stats stats(const Instance& inst);

// The figures of the instance generate(type, N, tt, seed) gives (Values::file), drawn without
// holding it: equal to stats(generate(type, N, tt, seed)), in less time and memory. Throws as
// generate() does for N or tt out of range.
INSTGEN_API Stats stats(Type type, int N, int tt, std::uint32_t seed);
INSTGEN_API Stats stats(Type type, int N, int tt);

}  // namespace instgen
