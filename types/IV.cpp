/*
 * Turns codes into exact doubles without extended precision.
 */
#include "types/IV.hpp"

namespace instgen {

double TypeIV::pair_value(std::uint32_t code) {
  // Signed before subtracting: code 0 gives -10.
  return static_cast<double>(static_cast<int>(code) - 1) * 10;
}

double TypeIV::weight_value(std::uint32_t) { return 1.0; }

}  // namespace instgen
