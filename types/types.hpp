#pragma once
// The four instance types. Each type knows its tag, its rules and how many draws they take;
// it knows nothing of the order in which a run visits pairs and items.
//
// A rule is split in two: draw_pair()/draw_weight() take the draws, in the rule's order, and
// reduce them to a small code; pair_value()/weight_value() compute the stored double from the
// code with the home platform's extended precision. The value of a draw depends only on its
// code, so the writer can format every possible value once. A pair's draws also have a key,
// the draws as they come before the rule reduces them (draw_pair_key(), code_of_key()):
// the writer finds a pair's field by key through a table, which leaves the reduction (a
// remainder, a sign) out of its loop.

#include <cstdint>
#include <string_view>

#include <instgen/type.hpp>

#include "types/I.hpp"
#include "types/II.hpp"
#include "types/III.hpp"
#include "types/IV.hpp"

namespace instgen {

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
  std::string_view weight_gap;
  double (*pair_value)(std::uint32_t);
  double (*weight_value)(std::uint32_t);
};

template <class T>
inline constexpr TypeInfo type_info_of{T::id,           T::tag,           T::pair_draws,
                                       T::weight_draws, T::pair_codes,    T::weight_codes,
                                       T::weight_gap,   &T::pair_value,   &T::weight_value};

inline const TypeInfo& type_info(Type t) {
  return visit_type(t, [](auto T) -> const TypeInfo& { return type_info_of<decltype(T)>; });
}

}  // namespace instgen
