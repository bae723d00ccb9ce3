#pragma once
// Reading a decimal number in fixed notation, as std::from_chars(..., chars_format::fixed)
// reads it. Not every C++ library has from_chars for double (LLVM's libc++ before 17, which
// the WebAssembly build uses): there it is read by strtod, correctly rounded, after the text
// has been checked to be what from_chars would take.

#include <charconv>
#include <string>

namespace instgen {

std::from_chars_result parse_fixed(const char* first, const char* last, double& v);

// The strtod path, built everywhere so that it is tested against from_chars where both exist.
std::from_chars_result parse_fixed_by_strtod(const char* first, const char* last, double& v);

// The shortest text that reads back as v, as std::to_chars(first, last, v) writes it; where
// that is missing, the shortest "%.*g" that does.
std::string shortest_text(double v);

}  // namespace instgen
