#include "generator/format.hpp"

#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "generator/strict_float.hpp"
#include "generator/u128.hpp"

namespace instgen {

namespace {

constexpr std::uint64_t pow10_u64(int n) {
  std::uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// The powers of ten up to the largest below 2^128, looked up: a product of 128 bits is a
// library routine on targets without such a multiplication, and a field takes two powers.
constexpr auto pow10_table = [] {
  std::array<u128, 39> p{};
  p[0] = 1;
  for (std::size_t n = 1; n < p.size(); ++n) p[n] = p[n - 1] * 10;
  return p;
}();

u128 pow10_u128(int n) {
  assert(n >= 0 && static_cast<std::size_t>(n) < pow10_table.size());
  return pow10_table[static_cast<std::size_t>(n)];
}

constexpr std::uint64_t ten16 = pow10_u64(16), ten17 = pow10_u64(17);

// Hundredths of |x|, after the two legacy rounding steps.
u128 legacy_cents(double a) {
  // Below 0.004 the 17-digit value stays below 0.005 and the field is 0.00.
  if (!(a >= 0.004)) return 0;
  int e2;
  const double frac = std::frexp(a, &e2);  // a = frac * 2^e2, 0.5 <= frac < 1
  const auto m = static_cast<std::uint64_t>(std::ldexp(frac, 53));
  const int e = e2 - 53;  // a = m * 2^e exactly

  // Find t with 10^16 <= a * 10^t < 10^17; then a * 10^t = num / den exactly.
  int t = 16 - static_cast<int>(std::floor(std::log10(a)));
  u128 q, r, den;
  for (;;) {
    u128 num;
    if (t >= 0) {
      num = u128{m} * pow10_u128(t);
      den = 1;
    } else {
      num = m;
      den = pow10_u128(-t);
    }
    if (e >= 0) {
      num <<= e;
    } else {
      den <<= -e;
    }
    // 128-bit division is a library routine wherever the target has no such instruction (all
    // but none: x86-64 too divides only 128 by 64 bits): a power of two divides by a shift
    // and a mask, and the remainder comes from the quotient.
    if (t >= 0) {
      q = num >> (e < 0 ? -e : 0);
      r = num & (den - 1);
    } else {
      q = num / den;
      r = num - q * den;
    }
    if (q < ten16) {
      ++t;
    } else if (q >= ten17) {
      --t;
    } else {
      break;
    }
  }
  // Step 1: 17 significant digits, half away from zero.
  if (2 * r >= den) {
    ++q;
    if (q == ten17) {
      q = ten16;
      --t;
    }
  }
  // Step 2: q * 10^-t to hundredths, half away from zero.
  if (t <= 2) return q * pow10_u128(2 - t);
  const u128 unit = pow10_u128(t - 2);
  // q < 10^17: in 64 bits, where the unit fits them too.
  if ((unit >> 64) == 0) {
    const auto q64 = static_cast<std::uint64_t>(q), unit64 = static_cast<std::uint64_t>(unit);
    const std::uint64_t rest = q64 % unit64;
    return q64 / unit64 + (rest >= unit64 - rest ? 1 : 0);
  }
  u128 cents = q / unit;
  if (2 * (q % unit) >= unit) ++cents;
  return cents;
}

}  // namespace

std::size_t format_uint(unsigned long long v, char* out) {
  char tmp[20];
  std::size_t n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (std::size_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

std::size_t legacy_field(double x, char* out) {
  assert(std::isfinite(x) && std::fabs(x) < 18446744073709551616.0);
  const u128 cents = legacy_cents(std::fabs(x));
  char body[max_field];
  std::size_t n = 0;
  if (std::signbit(x)) body[n++] = '-';
  // Integer part: at most 20 digits, as units < 2^64 + 1; in 64 bits wherever the hundredths
  // fit them, as they do for all but the largest values.
  char digits[24];
  std::size_t nd = 0;
  int c = 0;
  const auto split = [&](auto v) {
    const auto units = v / 100;
    c = static_cast<int>(v - units * 100);
    auto u = units;
    do {
      digits[nd++] = static_cast<char>('0' + static_cast<int>(u % 10));
      u /= 10;
    } while (u != 0);
  };
  if ((cents >> 64) == 0)
    split(static_cast<std::uint64_t>(cents));
  else
    split(cents);
  while (nd > 0) body[n++] = digits[--nd];
  body[n++] = '.';
  body[n++] = static_cast<char>('0' + c / 10);
  body[n++] = static_cast<char>('0' + c % 10);
  std::size_t pad = n < 5 ? 5 - n : 0;
  std::memset(out, ' ', pad);
  std::memcpy(out + pad, body, n);
  return pad + n;
}

std::string legacy_field(double x) {
  char buf[max_field];
  return std::string(buf, legacy_field(x, buf));
}

}  // namespace instgen
