#pragma once
// Type II: the draws of type I, scaled otherwise.
//   Pair:   sign s, k = draw mod 30000, ((k / 30000) * 5 + 5) * s; magnitude from 5 up to but
//           excluding 10.
//   Weight: k = draw mod 30000, (k * 5) / 30000 + 1; from 1 up to but excluding 6.

#include <cstdint>
#include <string_view>

#include <instgen/type.hpp>

#include "types/I.hpp"
#include "types/layout.hpp"

namespace instgen {

struct TypeII {
  static constexpr Type id = Type::II;
  static constexpr std::string_view tag = type_tag(id);
  static constexpr int pair_draws = 2, weight_draws = 1;
  static constexpr std::uint32_t pair_codes = 60000, weight_codes = 30000;
  // Pair values are monotone in the code over blocks of this many codes (each sign's half).
  static constexpr std::uint32_t pair_monotone_codes = 30000;
  // Two blanks before the weight field, where the other types have three.
  static constexpr LineLayout layout{.pair_gap = "   ", .weight_gap = "  ", .pair_field = 6};

  static constexpr std::uint32_t pair_keys = TypeI::pair_keys;
  static std::uint32_t draw_pair_key(Random& r) { return TypeI::draw_pair_key(r); }
  static constexpr std::uint32_t code_of_key(std::uint32_t key) { return TypeI::code_of_key(key); }
  static std::uint32_t draw_pair(Random& r) { return TypeI::draw_pair(r); }
  static std::uint32_t draw_weight(Random& r) { return TypeI::draw_weight(r); }
  static double pair_value(std::uint32_t code);
  static double weight_value(std::uint32_t code);
};

}  // namespace instgen
