#pragma once
// 128-bit unsigned integers: the exact rounding in extended.cpp and format.cpp needs products
// of up to 127 bits and their quotients. GCC and Clang have them natively on 64-bit targets
// only; 32-bit targets (the home platform's among them) and MSVC get PortableU128, two 64-bit
// halves with the same wrap-around arithmetic. Both are checked against each other where the
// native one exists.

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace instgen {

namespace u128_detail {
// The high half of an integer widened to 128 bits. Defined before the class, not as its
// member: a constant expression at namespace scope (format.cpp's table of powers of ten)
// calls it through the constructor, and Clang evaluates that before it has instantiated a
// member template defined later in the class.
template <std::integral T>
constexpr std::uint64_t sign_fill(T v) {
  if constexpr (std::is_signed_v<T>) {
    return v < 0 ? ~std::uint64_t{0} : 0;
  } else {
    return 0;
  }
}
}  // namespace u128_detail

class PortableU128 {
 public:
  constexpr PortableU128() = default;
  // Like the conversion of an integer to unsigned __int128: negative values wrap modulo 2^128.
  template <std::integral T>
  constexpr PortableU128(T v)  // NOLINT: implicit, as for the built-in type
      : hi_(u128_detail::sign_fill(v)), lo_(static_cast<std::uint64_t>(v)) {}
  static constexpr PortableU128 from_halves(std::uint64_t hi, std::uint64_t lo) {
    PortableU128 r;
    r.hi_ = hi;
    r.lo_ = lo;
    return r;
  }

  // Truncating, as a cast of the built-in type is.
  template <std::integral T>
  explicit constexpr operator T() const {
    return static_cast<T>(lo_);
  }
  explicit constexpr operator bool() const { return (hi_ | lo_) != 0; }

  constexpr std::uint64_t high() const { return hi_; }
  constexpr std::uint64_t low() const { return lo_; }

  friend constexpr bool operator==(PortableU128 a, PortableU128 b) = default;
  friend constexpr auto operator<=>(PortableU128 a, PortableU128 b) {
    return a.hi_ != b.hi_ ? a.hi_ <=> b.hi_ : a.lo_ <=> b.lo_;
  }

  friend constexpr PortableU128 operator+(PortableU128 a, PortableU128 b) {
    const std::uint64_t lo = a.lo_ + b.lo_;
    return from_halves(a.hi_ + b.hi_ + (lo < a.lo_), lo);
  }
  friend constexpr PortableU128 operator-(PortableU128 a, PortableU128 b) {
    return from_halves(a.hi_ - b.hi_ - (a.lo_ < b.lo_), a.lo_ - b.lo_);
  }
  friend constexpr PortableU128 operator*(PortableU128 a, PortableU128 b) {
    PortableU128 r = mul64(a.lo_, b.lo_);
    r.hi_ += a.hi_ * b.lo_ + a.lo_ * b.hi_;  // the rest lies above bit 127
    return r;
  }
  friend constexpr PortableU128 operator/(PortableU128 a, PortableU128 b) {
    PortableU128 r;
    return divmod(a, b, r);
  }
  friend constexpr PortableU128 operator%(PortableU128 a, PortableU128 b) {
    PortableU128 r;
    divmod(a, b, r);
    return r;
  }
  friend constexpr PortableU128 operator&(PortableU128 a, PortableU128 b) {
    return from_halves(a.hi_ & b.hi_, a.lo_ & b.lo_);
  }
  friend constexpr PortableU128 operator|(PortableU128 a, PortableU128 b) {
    return from_halves(a.hi_ | b.hi_, a.lo_ | b.lo_);
  }
  // Shift counts from 0 to 127, as for the built-in type.
  friend constexpr PortableU128 operator<<(PortableU128 a, int s) {
    if (s == 0) return a;
    if (s >= 64) return from_halves(a.lo_ << (s - 64), 0);
    return from_halves((a.hi_ << s) | (a.lo_ >> (64 - s)), a.lo_ << s);
  }
  friend constexpr PortableU128 operator>>(PortableU128 a, int s) {
    if (s == 0) return a;
    if (s >= 64) return from_halves(0, a.hi_ >> (s - 64));
    return from_halves(a.hi_ >> s, (a.lo_ >> s) | (a.hi_ << (64 - s)));
  }

  constexpr PortableU128& operator+=(PortableU128 b) { return *this = *this + b; }
  constexpr PortableU128& operator-=(PortableU128 b) { return *this = *this - b; }
  constexpr PortableU128& operator*=(PortableU128 b) { return *this = *this * b; }
  constexpr PortableU128& operator/=(PortableU128 b) { return *this = *this / b; }
  constexpr PortableU128& operator%=(PortableU128 b) { return *this = *this % b; }
  constexpr PortableU128& operator<<=(int s) { return *this = *this << s; }
  constexpr PortableU128& operator>>=(int s) { return *this = *this >> s; }
  constexpr PortableU128& operator++() { return *this += 1; }
  constexpr PortableU128& operator--() { return *this -= 1; }

  // Number of significant bits; 0 for 0.
  constexpr int bit_width() const {
    return hi_ != 0 ? 128 - std::countl_zero(hi_) : 64 - std::countl_zero(lo_);
  }

 private:
  // The full product of two 64-bit numbers from four 32-bit partial products.
  static constexpr PortableU128 mul64(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Sum of the middle terms and the carry out of the low word; none of it overflows.
    const std::uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return from_halves(p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32),
                       (mid << 32) | (p00 & 0xFFFFFFFFu));
  }

  // Shift-and-subtract long division, one quotient bit per step, only over the bits where the
  // quotient can be non-zero. The callers divide a few times per table entry, never per line.
  static constexpr PortableU128 divmod(PortableU128 n, PortableU128 d, PortableU128& r) {
    if (n.hi_ == 0 && d.hi_ == 0) {
      r = n.lo_ % d.lo_;
      return n.lo_ / d.lo_;
    }
    r = n;
    if (d > n) return 0;
    const int shift = n.bit_width() - d.bit_width();
    PortableU128 q, s = d << shift;
    for (int i = shift; i >= 0; --i) {
      q <<= 1;
      if (r >= s) {
        r -= s;
        q.lo_ |= 1;
      }
      s >>= 1;
    }
    return q;
  }

  std::uint64_t hi_ = 0, lo_ = 0;
};

#if defined(__SIZEOF_INT128__) && !defined(INSTGEN_PORTABLE_U128)
__extension__ typedef unsigned __int128 u128;
#else
using u128 = PortableU128;
#endif

// Number of significant bits of either representation; 0 for 0.
constexpr int bit_width(u128 v) {
  const auto hi = static_cast<std::uint64_t>(v >> 64);
  const auto lo = static_cast<std::uint64_t>(v);
  return hi != 0 ? 128 - std::countl_zero(hi) : 64 - std::countl_zero(lo);
}

}  // namespace instgen
