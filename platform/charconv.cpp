#include "platform/charconv.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace instgen {

namespace {

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether [p, last) begins with `word`, in any case.
bool starts_with_word(const char* p, const char* last, const char* word) {
  const std::size_t n = std::strlen(word);
  if (static_cast<std::size_t>(last - p) < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (lower(p[i]) != word[i]) return false;
  }
  return true;
}

// The end of the longest prefix of [p, last) that from_chars takes after the sign: digits
// with at most one point and a digit somewhere, "inf", "infinity", "nan" or "nan(chars)";
// nullptr when there is none.
const char* number_end(const char* p, const char* last) {
  if (starts_with_word(p, last, "infinity")) return p + 8;
  if (starts_with_word(p, last, "inf")) return p + 3;
  if (starts_with_word(p, last, "nan")) {
    const char* q = p + 3;
    if (q < last && *q == '(') {
      const char* r = q + 1;
      while (r < last && (is_digit(*r) || (lower(*r) >= 'a' && lower(*r) <= 'z') || *r == '_')) ++r;
      if (r < last && *r == ')') return r + 1;
    }
    return q;
  }
  const char* q = p;
  bool digits = false;
  while (q < last && is_digit(*q)) ++q, digits = true;
  if (q < last && *q == '.') {
    const char* r = q + 1;
    while (r < last && is_digit(*r)) ++r, digits = true;
    if (digits) q = r;
  }
  return digits ? q : nullptr;
}

}  // namespace

std::from_chars_result parse_fixed_by_strtod(const char* first, const char* last, double& v) {
  const char* p = first;
  if (p < last && *p == '-') ++p;
  const char* end = number_end(p, last);
  if (end == nullptr) return {first, std::errc::invalid_argument};
  // strtod needs a terminated copy, and would read on past a point or a sign that the check
  // above has left out.
  const std::string text(first, end);
  errno = 0;
  char* stop = nullptr;
  const double x = std::strtod(text.c_str(), &stop);
  if (errno == ERANGE) return {end, std::errc::result_out_of_range};
  v = x;
  return {end, std::errc()};
}

std::from_chars_result parse_fixed(const char* first, const char* last, double& v) {
#if defined(__cpp_lib_to_chars) || !defined(_LIBCPP_VERSION)
  return std::from_chars(first, last, v, std::chars_format::fixed);
#else
  return parse_fixed_by_strtod(first, last, v);
#endif
}

std::string shortest_text(double v) {
  char text[32];
#if defined(__cpp_lib_to_chars) || !defined(_LIBCPP_VERSION)
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
#else
  for (int digits = 1;; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (digits == 17 || std::strtod(text, nullptr) == v) return text;
  }
#endif
}

}  // namespace instgen
