#pragma once
// How a fuzz input for the verify target is laid out: four bytes choosing the expected
// instance (type, N, instance, seed), then the file's bytes. The choice is kept small (N from
// 6 to 50) so that every execution regenerates its instance in microseconds; the type byte
// reaches every type of the table.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include <instgen/type.hpp>
#include <instgen/verify.hpp>

namespace instgen::fuzz {

inline constexpr std::size_t verify_prefix = 4;
inline constexpr int verify_min_n = 6, verify_n_count = 45;
static_assert(std::size(all_types) <= 256, "one byte chooses the type");

inline Expected expected_from(const std::uint8_t* p) {
  Expected e{};
  e.type = all_types[p[0] % std::size(all_types)];
  e.N = verify_min_n + p[1] % verify_n_count;
  e.tt = 1 + p[2] % 10;
  // 0 stands for the canonical stream (seed = N), any other byte for itself.
  e.seed = p[3] == 0 ? static_cast<std::uint32_t>(e.N) : p[3];
  return e;
}

// The inverse, for the seed corpus: the prefix that selects e (N in range, seed N or < 256).
inline std::string prefix_for(const Expected& e) {
  std::string p(verify_prefix, '\0');
  p[0] = static_cast<char>(static_cast<int>(e.type));
  p[1] = static_cast<char>(e.N - verify_min_n);
  p[2] = static_cast<char>(e.tt - 1);
  p[3] = static_cast<char>(e.seed == static_cast<std::uint32_t>(e.N) ? 0 : e.seed);
  return p;
}

}  // namespace instgen::fuzz
