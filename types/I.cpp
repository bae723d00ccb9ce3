#include "generator/extended.hpp"
#include "types/I.hpp"

namespace instgen {

double TypeI::pair_value(std::uint32_t code) {
  const int s = detail::sign_of(code / 30000);
  const auto k = static_cast<std::int64_t>(code % 30000);
  // Divide first, then the sign, then the scale.
  return Extended::quotient(k, 30000).times(s).times(10).to_double();
}

double TypeI::weight_value(std::uint32_t code) {
  return Extended::quotient(code, 30000).times(4).plus(1).to_double();
}

}  // namespace instgen
