#include "generator/extended.hpp"
#include "types/III.hpp"

namespace instgen {

double TypeIII::pair_value(std::uint32_t code) {
  // Subtracted as integers, then converted: exact.
  return static_cast<double>(static_cast<int>(code) - 1);
}

double TypeIII::weight_value(std::uint32_t code) {
  const int s = detail::sign_of(code / 3000);
  const auto k = static_cast<std::int64_t>(code % 3000);
  // The sign enters before the division; the remainder is modulo 3000, the divisor 30000.
  return Extended::quotient(k * s, 30000).plus(1).to_double();
}

}  // namespace instgen
