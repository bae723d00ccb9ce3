#pragma once
// The lists the command line takes: "I,III", "3000,5000", "1-3,7".

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "instgen/type.hpp"

namespace instgen::tool {

// A malformed option value; what() says which value and why, without the option's name.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Highest instance number accepted: far past the canonical ten, low enough that every
// position in the stream stays a 64-bit count.
inline constexpr int max_instance = 1000000;

std::vector<Type> parse_types(std::string_view list);
// Each N in [min_n, max_n].
std::vector<int> parse_sizes(std::string_view list);
// Numbers and ranges a-b, each in [1, max_instance]; sorted, without repeats.
std::vector<int> parse_instances(std::string_view list);
std::uint32_t parse_seed(std::string_view s);

}  // namespace instgen::tool
