#pragma once
// Type IV: the pair draws of type III, scaled by ten; no weight draws.
//   Pair:   ((draw mod 3) - 1) * 10: -10, 0 or 10.
//   Weight: 1, without a draw.

#include <cstdint>
#include <string_view>

#include <instgen/type.hpp>

#include "types/III.hpp"
#include "types/layout.hpp"

namespace instgen {

struct TypeIV {
  static constexpr Type id = Type::IV;
  static constexpr std::string_view tag = type_tag(id);
  static constexpr int pair_draws = 1, weight_draws = 0;
  static constexpr std::uint32_t pair_codes = 3, weight_codes = 1;
  // Pair values are monotone in the code over blocks of this many codes (all of them).
  static constexpr std::uint32_t pair_monotone_codes = pair_codes;
  static constexpr LineLayout layout{.pair_gap = "   ", .weight_gap = "   ", .pair_field = 6};

  static constexpr std::uint32_t pair_keys = TypeIII::pair_keys;
  static std::uint32_t draw_pair_key(Random& r) { return TypeIII::draw_pair_key(r); }
  static constexpr std::uint32_t code_of_key(std::uint32_t key) { return TypeIII::code_of_key(key); }
  static std::uint32_t draw_pair(Random& r) { return TypeIII::draw_pair(r); }
  static std::uint32_t draw_weight(Random&) { return 0; }
  static double pair_value(std::uint32_t code);
  static double weight_value(std::uint32_t code);
};

}  // namespace instgen
