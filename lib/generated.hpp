#pragma once
// What generate(), visit() and stats() of a generated instance share: the check of their
// arguments, and the doubles they give for a rule's values: the file's (each value's
// two-decimal field read back) or the rule's own, one table per rule, by draw code.

#include <algorithm>
#include <cstdint>
#include <instgen/instance.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator/format.hpp"
#include "platform/charconv.hpp"
#include "platform/threads.hpp"

namespace instgen {

// Throws std::invalid_argument for N outside [min_n, max_n] or tt < 1.
inline void check_instance_args(int N, int tt) {
  if (N < min_n || N > max_n)
    throw std::invalid_argument("number of items " + std::to_string(N) + " is out of range " +
                                std::to_string(min_n) + ".." + std::to_string(max_n));
  if (tt < 1) throw std::invalid_argument("instance numbers start at 1");
}

// The double the file's field for x reads back as: its legacy two-decimal text, parsed as
// load() parses it, which keeps the sign of "-0.00".
inline double file_value(double x) {
  char text[max_field];
  const std::size_t n = legacy_field(x, text);
  const char* p = text;
  while (*p == ' ') ++p;
  double v = 0;
  parse_fixed(p, text + n, v);
  return v;
}

// The value of every draw code of one rule, so that drawing stays one lookup per value. Made
// on `threads` threads: tens of thousands of exactly rounded values and fields take as long as
// drawing a large instance's pairs on all of them.
inline std::vector<double> value_table(std::uint32_t codes, double (*rule)(std::uint32_t),
                                       Values values, unsigned threads = 1) {
  std::vector<double> t(codes);
  constexpr std::uint32_t part = 4096;
  for_each_parallel(0, static_cast<int>((codes - 1) / part), threads, [&](int k) {
    const std::uint32_t first = static_cast<std::uint32_t>(k) * part;
    const std::uint32_t last = std::min(codes, first + part);
    for (std::uint32_t c = first; c < last; ++c)
      t[c] = values == Values::file ? file_value(rule(c)) : rule(c);
  });
  return t;
}

}  // namespace instgen
