#pragma once
// Type I.
//   Pair:   sign s, k = draw mod 30000, ((k / 30000) * s) * 10; strictly between -10 and 10.
//   Weight: k = draw mod 30000, (k / 30000) * 4 + 1; from 1 up to but excluding 5.

#include <cstdint>
#include <string_view>

#include <instgen/type.hpp>

#include "types/draw.hpp"
#include "types/layout.hpp"

namespace instgen {

struct TypeI {
  static constexpr Type id = Type::I;
  static constexpr std::string_view tag = type_tag(id);
  static constexpr int pair_draws = 2, weight_draws = 1;
  // Pair code: sign bit * 30000 + k; weight code: k.
  static constexpr std::uint32_t pair_codes = 60000, weight_codes = 30000;
  // Pair values are monotone in the code over blocks of this many codes (each sign's half).
  static constexpr std::uint32_t pair_monotone_codes = 30000;
  // k = 29999 rounds to 10.00: the widest pair field is "-10.00".
  static constexpr LineLayout layout{.pair_gap = "   ", .weight_gap = "   ", .pair_field = 6};

  // The pair's two draws as they come, the sign draw's low bit above the second draw: a
  // 16-bit key that the rule reduces to the code. The writer finds a field by key, which
  // leaves the reduction out of its loop.
  static constexpr std::uint32_t pair_keys = 2 << 15;
  static std::uint32_t draw_pair_key(Random& r) {
    // The sign draw, then k's draw (detail::sign_bit, then rand()), taken as one step.
    const Random::Two d = r.rand_two();
    return static_cast<std::uint32_t>(d.first & 1) << 15 | static_cast<std::uint32_t>(d.second);
  }
  static constexpr std::uint32_t code_of_key(std::uint32_t key) {
    // A draw is below 32768, so its remainder mod 30000 takes at most one subtraction.
    const std::uint32_t d = key & 0x7FFF;
    return (key >> 15) * 30000 + (d >= 30000 ? d - 30000 : d);
  }
  static std::uint32_t draw_pair(Random& r) { return code_of_key(draw_pair_key(r)); }
  static std::uint32_t draw_weight(Random& r) { return static_cast<std::uint32_t>(r.rand() % 30000); }
  static double pair_value(std::uint32_t code);
  static double weight_value(std::uint32_t code);
};

}  // namespace instgen
