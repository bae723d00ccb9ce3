#include "generator/extended.hpp"
#include "types/II.hpp"

namespace instgen {

double TypeII::pair_value(std::uint32_t code) {
  const int s = detail::sign_of(code / 30000);
  const auto k = static_cast<std::int64_t>(code % 30000);
  // The magnitude is scaled and shifted first; the sign comes last.
  return Extended::quotient(k, 30000).times(5).plus(5).times(s).to_double();
}

double TypeII::weight_value(std::uint32_t code) {
  // Multiplies before it divides, unlike type I; k * 5 is exact in any precision.
  return Extended::quotient(static_cast<std::int64_t>(code) * 5, 30000).plus(1).to_double();
}

}  // namespace instgen
