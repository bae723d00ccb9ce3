#pragma once
// The four instance types, named by their tags, and the sizes of the instances: the canonical
// set the eight programs write and the range of N the generator accepts.

#include <cstdint>
#include <optional>
#include <string_view>

namespace instgen {

// Shared with the generator itself, so that a type named here is the one it draws.
enum class Type { I, II, III, IV };

inline constexpr Type all_types[] = {Type::I, Type::II, Type::III, Type::IV};

// "I", "II", "III" or "IV".
constexpr std::string_view type_tag(Type t) {
  switch (t) {
    case Type::I: return "I";
    case Type::II: return "II";
    case Type::III: return "III";
    case Type::IV: break;
  }
  return "IV";
}

// The type of a tag; nothing for any other text (tags are case-sensitive, as in file names).
constexpr std::optional<Type> type_from_tag(std::string_view tag) {
  for (Type t : all_types) {
    if (type_tag(t) == tag) return t;
  }
  return std::nullopt;
}

// The canonical set: every type at both sizes, instances 1 to canonical_instances, each
// from the stream seeded with its N. 80 files in all, one program per (type, size).
inline constexpr int canonical_sizes[] = {3000, 5000};
inline constexpr int canonical_instances = 10;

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
