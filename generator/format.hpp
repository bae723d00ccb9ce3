#pragma once
// Text of the instance files, as pure functions from values to characters.

#include <cstddef>
#include <string>
#include <string_view>

#include <instgen/names.hpp>

namespace instgen {

// Longest field legacy_field() writes: sign, 20 integer digits, point, two decimals.
inline constexpr std::size_t max_field = 24;
// Shortest: "%5.2lf" pads to five characters.
inline constexpr std::size_t narrowest_field = 5;

// The home runtime's "%5.2lf": the exact value of x is rounded to 17 significant digits, then
// those digits to two decimals, each step half away from zero; the sign comes from the sign
// bit, so -0.0 and tiny negatives print as "-0.00". Right-aligned in at least five characters.
// Requires a finite |x| < 2^64. Writes no terminator; returns the length.
std::size_t legacy_field(double x, char* out);
std::string legacy_field(double x);

// Decimal digits of v, no terminator; returns the length.
std::size_t format_uint(unsigned long long v, char* out);

}  // namespace instgen
