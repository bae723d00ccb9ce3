#include "generator/extended.hpp"

#include <bit>
#include <cassert>
#include <cmath>

namespace instgen {

namespace {

std::uint64_t magnitude(std::int64_t n) {
  return n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
}

}  // namespace

Extended Extended::round(bool neg, u128 mag, int exp, bool sticky) {
  Extended r;
  r.neg_ = neg;
  if (mag == 0) {
    assert(!sticky);
    return r;
  }
  const int bits = bit_width(mag);
  if (bits <= 64) {
    // Exact; callers that carry a sticky remainder always hand over more than 64 bits.
    assert(!sticky);
    r.m_ = static_cast<std::uint64_t>(mag << (64 - bits));
    r.e_ = exp - (64 - bits);
    return r;
  }
  const int shift = bits - 64;
  const u128 low = mag & ((u128{1} << shift) - 1);
  const u128 half = u128{1} << (shift - 1);
  std::uint64_t m = static_cast<std::uint64_t>(mag >> shift);
  int e = exp + shift;
  if (low > half || (low == half && (sticky || (m & 1)))) {
    ++m;
    if (m == 0) {  // carried out of the top bit
      m = std::uint64_t{1} << 63;
      ++e;
    }
  }
  r.m_ = m;
  r.e_ = e;
  return r;
}

Extended Extended::from_int(std::int64_t n) { return round(n < 0, magnitude(n), 0, false); }

Extended Extended::quotient(std::int64_t n, std::int64_t d) {
  assert(d != 0);
  const bool neg = (n < 0) != (d < 0);
  const std::uint64_t a = magnitude(n), b = magnitude(d);
  if (a == 0) return round(neg, 0, 0, false);
  // Scale the dividend to fill 127 bits, so the quotient keeps at least 65 bits: enough for
  // a correct rounding together with the sticky remainder.
  const int scale = 127 - bit_width(a);
  const u128 num = u128{a} << scale;
  return round(neg, num / b, -scale, num % b != 0);
}

Extended Extended::times(std::int64_t k) const {
  const std::uint64_t b = magnitude(k);
  assert(b < (std::uint64_t{1} << 63));
  return round(neg_ != (k < 0), u128{m_} * b, e_, false);
}

Extended Extended::plus(std::int64_t k) const {
  if (m_ == 0) return from_int(k);
  const std::uint64_t b = magnitude(k);
  // Align both terms at the lower exponent and add exactly; the rules' operands are close
  // enough in magnitude for the exact sum to fit in 127 bits.
  const int low = e_ < 0 ? e_ : 0;
  const int shift_k = -low, shift_m = e_ - low;
  assert(shift_k + static_cast<int>(std::bit_width(b)) <= 126);
  assert(shift_m + 64 <= 126);
  const u128 x = u128{m_} << shift_m;
  const u128 y = u128{b} << shift_k;
  const bool kneg = k < 0;
  if (neg_ == kneg) return round(neg_, x + y, low, false);
  if (x == y) return from_int(0);  // an exact cancellation is +0 when rounding to nearest
  if (x > y) return round(neg_, x - y, low, false);
  return round(kneg, y - x, low, false);
}

double Extended::to_double() const {
  if (m_ == 0) return neg_ ? -0.0 : 0.0;
  // Round the 64-bit significand to 53 bits, ties to even; the results here are far from the
  // ends of the double range, so no subnormal or overflow case arises.
  std::uint64_t m = m_ >> 11;
  const std::uint64_t low = m_ & 0x7FF;
  int e = e_ + 11;
  if (low > 0x400 || (low == 0x400 && (m & 1))) {
    ++m;
    if (m == (std::uint64_t{1} << 53)) {
      m >>= 1;
      ++e;
    }
  }
  const double v = std::ldexp(static_cast<double>(m), e);
  return neg_ ? -v : v;
}

}  // namespace instgen
