#pragma once
// The four instance types. Each type knows its tag, its rules and how many draws they take;
// it knows nothing of the order in which a run visits pairs and items.
//
// A rule is split in two: draw_pair()/draw_weight() take the draws, in the rule's order, and
// reduce them to a small code; pair_value()/weight_value() compute the stored double from the
// code with the home platform's extended precision. The value of a draw depends only on its
// code, so the writer can format every possible value once.

#include <cstdint>
#include <string_view>

#include "generator/random.hpp"
#include "instgen/type.hpp"  // enum class Type, public through the library

namespace instgen {

namespace detail {
// Sign draw: odd gives +1, even gives -1. Encoded as 1 and 0 in the codes below.
inline std::uint32_t sign_bit(Random& r) { return static_cast<std::uint32_t>(r.rand() & 1); }
inline int sign_of(std::uint32_t bit) { return bit ? 1 : -1; }
}  // namespace detail

// Pair: sign s, k = draw mod 30000, ((k / 30000) * s) * 10.
// Weight: k = draw mod 30000, (k / 30000) * 4 + 1.
struct TypeI {
  static constexpr Type id = Type::I;
  static constexpr std::string_view tag = type_tag(Type::I);
  static constexpr int pair_draws = 2, weight_draws = 1;
  static constexpr std::uint32_t pair_codes = 60000, weight_codes = 30000;

  static std::uint32_t draw_pair(Random& r) {
    const std::uint32_t s = detail::sign_bit(r);
    return s * 30000 + static_cast<std::uint32_t>(r.rand() % 30000);
  }
  static std::uint32_t draw_weight(Random& r) { return static_cast<std::uint32_t>(r.rand() % 30000); }
  static double pair_value(std::uint32_t code);
  static double weight_value(std::uint32_t code);
};

// Pair: sign s, k = draw mod 30000, ((k / 30000) * 5 + 5) * s.
// Weight: k = draw mod 30000, (k * 5) / 30000 + 1.
struct TypeII {
  static constexpr Type id = Type::II;
  static constexpr std::string_view tag = type_tag(Type::II);
  static constexpr int pair_draws = 2, weight_draws = 1;
  static constexpr std::uint32_t pair_codes = 60000, weight_codes = 30000;

  static std::uint32_t draw_pair(Random& r) { return TypeI::draw_pair(r); }
  static std::uint32_t draw_weight(Random& r) { return TypeI::draw_weight(r); }
  static double pair_value(std::uint32_t code);
  static double weight_value(std::uint32_t code);
};

// Pair: (draw mod 3) - 1 as an int.
// Weight: sign s, k = draw mod 3000, (k * s) / 30000 + 1.
struct TypeIII {
  static constexpr Type id = Type::III;
  static constexpr std::string_view tag = type_tag(Type::III);
  static constexpr int pair_draws = 1, weight_draws = 2;
  static constexpr std::uint32_t pair_codes = 3, weight_codes = 6000;

  static std::uint32_t draw_pair(Random& r) { return static_cast<std::uint32_t>(r.rand() % 3); }
  static std::uint32_t draw_weight(Random& r) {
    const std::uint32_t s = detail::sign_bit(r);
    return s * 3000 + static_cast<std::uint32_t>(r.rand() % 3000);
  }
  static double pair_value(std::uint32_t code);
  static double weight_value(std::uint32_t code);
};

// Pair: ((draw mod 3) - 1) * 10. Weight: 1, without a draw.
struct TypeIV {
  static constexpr Type id = Type::IV;
  static constexpr std::string_view tag = type_tag(Type::IV);
  static constexpr int pair_draws = 1, weight_draws = 0;
  static constexpr std::uint32_t pair_codes = 3, weight_codes = 1;

  static std::uint32_t draw_pair(Random& r) { return TypeIII::draw_pair(r); }
  static std::uint32_t draw_weight(Random&) { return 0; }
  static double pair_value(std::uint32_t code);
  static double weight_value(std::uint32_t code);
};

// Calls f with the type struct of t, so that hot loops are compiled once per type.
template <class F>
decltype(auto) visit_type(Type t, F&& f) {
  switch (t) {
    case Type::I: return f(TypeI{});
    case Type::II: return f(TypeII{});
    case Type::III: return f(TypeIII{});
    case Type::IV: break;
  }
  return f(TypeIV{});
}

// What a run needs to know of a type without its rules.
struct TypeInfo {
  Type id;
  std::string_view tag;
  int pair_draws, weight_draws;
  std::uint32_t pair_codes, weight_codes;
  // The gap between item number and weight on a weight line; the field pads on its own.
  std::string_view weight_gap;
  double (*pair_value)(std::uint32_t);
  double (*weight_value)(std::uint32_t);
};

const TypeInfo& type_info(Type t);

}  // namespace instgen
