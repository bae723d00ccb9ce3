#pragma once
// Arithmetic with a 64-bit significand and round-to-nearest-even, the precision the home
// platform's x87 FPU evaluates the rules in. Done with integers so that every CPU stores the
// same doubles, including those whose long double is just a double.
//
// Only what the rules need: small integer operands, a quotient of two integers, products and
// sums with small integers, and one final rounding to double.

#include <cstdint>

#include "generator/strict_float.hpp"
#include "generator/u128.hpp"

namespace instgen {

class Extended {
 public:
  // Exact for |n| < 2^63.
  static Extended from_int(std::int64_t n);
  // n / d rounded once to 64 significant bits; d != 0, |n|, |d| < 2^62.
  static Extended quotient(std::int64_t n, std::int64_t d);

  // this * k and this + k, each rounded once to 64 significant bits.
  Extended times(std::int64_t k) const;
  Extended plus(std::int64_t k) const;

  // The store to a double: one rounding to 53 bits, to nearest even.
  double to_double() const;

 private:
  // Rounds neg * (mag + sticky) * 2^exp to 64 bits, where sticky stands for a non-zero
  // remainder below the lowest bit of mag.
  static Extended round(bool neg, u128 mag, int exp, bool sticky);

  bool neg_ = false;
  std::uint64_t m_ = 0;  // value = m_ * 2^e_, m_ has its top bit set unless the value is zero
  int e_ = 0;
};

}  // namespace instgen
