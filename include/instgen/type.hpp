#pragma once
// The four instance types, named by their tags.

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

}  // namespace instgen
