#pragma once
// The instance types' rules, one struct per line of instgen/types.def. Each type knows its
// tag, its rules and how many draws they take; it knows nothing of the order in which a run
// visits pairs and items.
//
// A rule is split in two: draw_pair()/draw_weight() take the draws, in the rule's order, and
// reduce them to a small code; pair_value()/weight_value() compute the stored double from the
// code with the home platform's extended precision. The value of a draw depends only on its
// code, so the writer can format every possible value once. A pair's draws also have a key,
// the draws as they come before the rule reduces them (draw_pair_key(), code_of_key()):
// the writer finds a pair's field by key through a table, which leaves the reduction (a
// remainder, a sign) out of its loop.

#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include <instgen/type.hpp>

#include "types/layout.hpp"
// Made by CMake from instgen/types.def: types/<tag>.hpp for every type.
#include "types/type_headers.hpp"

namespace instgen {

#define INSTGEN_TYPE(name)                                                               \
  static_assert(Type##name::id == Type::name, "Type" #name "::id must be Type::" #name); \
  static_assert(Type##name::tag == #name, "Type" #name "::tag must be \"" #name "\"");
#include <instgen/types.def>
#undef INSTGEN_TYPE

// Calls f with the type struct of t, so that hot loops are compiled once per type.
template <class F>
decltype(auto) visit_type(Type t, F&& f) {
  switch (t) {
#define INSTGEN_TYPE(name) \
  case Type::name:         \
    return f(Type##name{});
#include <instgen/types.def>
#undef INSTGEN_TYPE
  }
  // Only a number cast to Type from outside the table gets here.
  throw std::invalid_argument("not an instance type");
}

// What a run needs to know of a type without its rules.
struct TypeInfo {
  Type id;
  std::string_view tag;
  int pair_draws, weight_draws;
  std::uint32_t pair_codes, weight_codes;
  LineLayout layout;
  double (*pair_value)(std::uint32_t);
  double (*weight_value)(std::uint32_t);
};

template <class T>
inline constexpr TypeInfo type_info_of{T::id,           T::tag,         T::pair_draws,
                                       T::weight_draws, T::pair_codes,  T::weight_codes,
                                       T::layout,       &T::pair_value, &T::weight_value};

inline const TypeInfo& type_info(Type t) {
  return visit_type(t, [](auto T) -> const TypeInfo& { return type_info_of<decltype(T)>; });
}

// The layouts of all types, for what reads a file of any type (the loader's fast path).
inline constexpr LineLayout all_layouts[] = {
#define INSTGEN_TYPE(name) Type##name::layout,
#include <instgen/types.def>
#undef INSTGEN_TYPE
};

}  // namespace instgen
