#pragma once
// The draws the rules are built from.

#include <cstdint>

#include "generator/random.hpp"

namespace instgen::detail {

// Sign draw: odd gives +1, even gives -1. Encoded as 1 and 0 in the types' codes.
inline std::uint32_t sign_bit(Random& r) { return static_cast<std::uint32_t>(r.rand() & 1); }
inline int sign_of(std::uint32_t bit) { return bit ? 1 : -1; }

}  // namespace instgen::detail
