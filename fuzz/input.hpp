#pragma once
// How a fuzz input for the verify target is laid out: three bytes choosing the expected
// instance, then the file's bytes. The choice is kept small (N from 6 to 50) so that every
// execution regenerates its instance in microseconds.

#include <cstddef>
#include <cstdint>
#include <string>

#include <instgen/verify.hpp>

namespace instgen::fuzz {

inline constexpr std::size_t verify_prefix = 3;
inline constexpr int verify_min_n = 6, verify_n_count = 45;

inline Expected expected_from(const std::uint8_t* p) {
  Expected e{};
  e.type = static_cast<Type>(p[0] & 3);
  e.N = verify_min_n + (p[0] >> 2) % verify_n_count;
  e.tt = 1 + p[1] % 10;
  // 0 stands for the canonical stream (seed = N), any other byte for itself.
  e.seed = p[2] == 0 ? static_cast<std::uint32_t>(e.N) : p[2];
  return e;
}

// The inverse, for the seed corpus: the prefix that selects e (N in range, seed N or < 256).
inline std::string prefix_for(const Expected& e) {
  std::string p(verify_prefix, '\0');
  p[0] = static_cast<char>(static_cast<int>(e.type) | (e.N - verify_min_n) << 2);
  p[1] = static_cast<char>(e.tt - 1);
  p[2] = static_cast<char>(e.seed == static_cast<std::uint32_t>(e.N) ? 0 : e.seed);
  return p;
}

}  // namespace instgen::fuzz
