#pragma once
// The instance types, named by their tags, and the sizes of the instances: the canonical
// set the programs write and the range of N the generator accepts. The types themselves are
// the lines of instgen/types.def; everything here that names them is made from those lines.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

namespace instgen {

// Shared with the generator itself, so that a type named here is the one it draws.
enum class Type {
#define INSTGEN_TYPE(tag) tag,
#include <instgen/types.def>
#undef INSTGEN_TYPE
};

inline constexpr Type all_types[] = {
#define INSTGEN_TYPE(tag) Type::tag,
#include <instgen/types.def>
#undef INSTGEN_TYPE
};

namespace detail {

inline constexpr std::string_view type_tags[] = {
#define INSTGEN_TYPE(tag) #tag,
#include <instgen/types.def>
#undef INSTGEN_TYPE
};

// Tags are upper-case Roman numerals, so that no other text (a lower-case "i", a word) can
// ever name a type.
constexpr bool is_roman_numeral(std::string_view s) {
  return !s.empty() && s.find_first_not_of("IVXLCDM") == std::string_view::npos;
}
static_assert(std::all_of(std::begin(type_tags), std::end(type_tags), is_roman_numeral),
              "instgen/types.def: a tag is an upper-case Roman numeral");

}  // namespace detail

// "I", "II", "III", ...; empty for a value that names no type.
constexpr std::string_view type_tag(Type t) {
  const auto i = static_cast<std::size_t>(t);
  return i < std::size(detail::type_tags) ? detail::type_tags[i] : std::string_view();
}

// The type of a tag; nothing for any other text (tags are case-sensitive, as in file names).
constexpr std::optional<Type> type_from_tag(std::string_view tag) {
  for (Type t : all_types) {
    if (type_tag(t) == tag) return t;
  }
  return std::nullopt;
}

// The canonical set: every type at both sizes, instances 1 to canonical_instances, each
// from the stream seeded with its N; one program per (type, size). CMake reads these two
// lines for the programs and the count of canonical files, so each stays on one line.
inline constexpr int canonical_sizes[] = {3000, 5000};
inline constexpr int canonical_instances = 10;
inline constexpr int canonical_file_count =
    static_cast<int>(std::size(all_types) * std::size(canonical_sizes)) * canonical_instances;

// The range of N the generator accepts. The upper bound is what its text tables hold (item
// numbers with their gap fit in eight bytes); such a file would be ~100 GB.
inline constexpr int min_n = 2;
inline constexpr int max_n = 99999;

// Highest instance number accepted: far past the canonical ten, low enough that every
// position in the stream stays a 64-bit count.
inline constexpr int max_instance = 1000000;

// Pairs in rows 0..i-1 of the upper triangle of N items, and in all of it.
constexpr std::uint64_t pairs_before_row(int N, int i) {
  const auto n = static_cast<std::uint64_t>(N), r = static_cast<std::uint64_t>(i);
  return r * (2 * n - r - 1) / 2;
}
constexpr std::uint64_t pair_count(int N) { return pairs_before_row(N, N); }
// Lines of a file holding one instance: the header, N weight lines and the pair lines.
constexpr std::uint64_t line_count(int N) { return 1 + static_cast<std::uint64_t>(N) + pair_count(N); }

}  // namespace instgen
