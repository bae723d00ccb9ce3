#include "types/types.hpp"

namespace instgen {

namespace {

template <class T>
constexpr TypeInfo info_of(std::string_view weight_gap) {
  return {T::id,         T::tag,         T::pair_draws, T::weight_draws, T::pair_codes,
          T::weight_codes, weight_gap, &T::pair_value, &T::weight_value};
}

// Type II weight lines have two blanks before the field, all other lines three.
constexpr TypeInfo infos[] = {info_of<TypeI>("   "), info_of<TypeII>("  "),
                              info_of<TypeIII>("   "), info_of<TypeIV>("   ")};

}  // namespace

const TypeInfo& type_info(Type t) { return infos[static_cast<int>(t)]; }

}  // namespace instgen
