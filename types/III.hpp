#pragma once
// Type III.
//   Pair:   (draw mod 3) - 1 as an int: -1, 0 or 1.
//   Weight: sign s, k = draw mod 3000, (k * s) / 30000 + 1; strictly between 0.9 and 1.1.

#include <cstdint>
#include <string_view>

#include <instgen/type.hpp>

#include "types/draw.hpp"
#include "types/layout.hpp"

namespace instgen {

struct TypeIII {
  static constexpr Type id = Type::III;
  static constexpr std::string_view tag = type_tag(id);
  static constexpr int pair_draws = 1, weight_draws = 2;
  // Pair code: draw mod 3; weight code: sign bit * 3000 + k.
  static constexpr std::uint32_t pair_codes = 3, weight_codes = 6000;
  // Pair values are monotone in the code over blocks of this many codes (all of them).
  static constexpr std::uint32_t pair_monotone_codes = pair_codes;
  static constexpr LineLayout layout{.pair_gap = "   ", .weight_gap = "   ", .pair_field = 5};

  // The pair's draw as it comes, a 15-bit key; the writer finds a field by key, which
  // leaves the remainder out of its loop.
  static constexpr std::uint32_t pair_keys = Random::max + 1;
  static std::uint32_t draw_pair_key(Random& r) { return static_cast<std::uint32_t>(r.rand()); }
  static constexpr std::uint32_t code_of_key(std::uint32_t key) { return key % 3; }
  static std::uint32_t draw_pair(Random& r) { return code_of_key(draw_pair_key(r)); }
  static std::uint32_t draw_weight(Random& r) {
    const std::uint32_t s = detail::sign_bit(r);
    return s * 3000 + static_cast<std::uint32_t>(r.rand() % 3000);
  }
  static double pair_value(std::uint32_t code);
  static double weight_value(std::uint32_t code);
};

}  // namespace instgen
