#pragma once
// The random source of the home platform's C runtime: srand()/rand() as a small value type.

#include <cstdint>

namespace instgen {

// A 32-bit linear congruential generator, x' = a*x + c (mod 2^32), whose rand() returns bits
// 16..30 of the new state. These are the multiplier, increment and output of the runtime the
// instance files were first made with; any other generator would draw other instances.
class Random {
 public:
  static constexpr std::uint32_t multiplier = 214013u;
  static constexpr std::uint32_t increment = 2531011u;
  static constexpr int max = 0x7FFF;

  constexpr explicit Random(std::uint32_t seed = 1) : x_(seed) {}

  constexpr void srand(std::uint32_t seed) { x_ = seed; }

  constexpr int rand() {
    x_ = x_ * multiplier + increment;
    return static_cast<int>((x_ >> 16) & 0x7FFF);
  }

  // Two draws at once, both computed from the present state: the state then advances by one
  // multiply-add of the two-step map instead of two dependent ones, which halves the chain a
  // long run of draws waits on. The same values, in the same order, as two calls of rand().
  struct Two {
    int first, second;
  };
  constexpr Two rand_two() {
    const std::uint32_t x = x_;
    const std::uint32_t x1 = x * multiplier + increment;
    x_ = x * two_multiplier + two_increment;
    return {static_cast<int>((x1 >> 16) & 0x7FFF), static_cast<int>((x_ >> 16) & 0x7FFF)};
  }

  // n draws as one step: n steps of the affine map are themselves one affine map, found in
  // O(log n) by repeated squaring of (a, c) -> (a*a, c*(a+1)).
  struct Jump {
    std::uint32_t a = 1, c = 0;
  };
  static constexpr Jump jump_of(std::uint64_t n) {
    std::uint32_t a = multiplier, c = increment;
    Jump j;
    while (n != 0) {
      if (n & 1) {
        j.a = j.a * a;
        j.c = j.c * a + c;
      }
      c = c * (a + 1);
      a = a * a;
      n >>= 1;
    }
    return j;
  }
  constexpr void jump(const Jump& j) { x_ = x_ * j.a + j.c; }

  // Skips n draws in O(log n).
  constexpr void discard(std::uint64_t n) { jump(jump_of(n)); }

  constexpr std::uint32_t state() const { return x_; }
  friend constexpr bool operator==(const Random&, const Random&) = default;

 private:
  static constexpr std::uint32_t two_multiplier = multiplier * multiplier;
  static constexpr std::uint32_t two_increment = increment * multiplier + increment;
  std::uint32_t x_;
};

}  // namespace instgen
