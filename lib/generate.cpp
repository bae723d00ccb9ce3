#include <charconv>
#include <vector>

#include "generator/format.hpp"
#include "generator/text.hpp"
#include "lib/instance_parts.hpp"
#include <instgen/instance.hpp>

namespace instgen {

namespace {

void check_args(int N, int tt) {
  if (N < min_n || N > max_n)
    throw std::invalid_argument("number of items " + std::to_string(N) + " is out of range " +
                                std::to_string(min_n) + ".." + std::to_string(max_n));
  if (tt < 1) throw std::invalid_argument("instance numbers start at 1");
}

// The double the file's field for x reads back as: its legacy two-decimal text, parsed as
// load() parses it. from_chars keeps the sign of "-0.00".
double file_value(double x) {
  char text[max_field];
  const std::size_t n = legacy_field(x, text);
  const char* p = text;
  while (*p == ' ') ++p;
  double v = 0;
  std::from_chars(p, text + n, v, std::chars_format::fixed);
  return v;
}

// The value of every draw code of one rule, so that drawing stays one lookup per value.
std::vector<double> value_table(std::uint32_t codes, double (*rule)(std::uint32_t), Values values) {
  std::vector<double> t(codes);
  for (std::uint32_t c = 0; c < codes; ++c)
    t[c] = values == Values::file ? file_value(rule(c)) : rule(c);
  return t;
}

// Calls w(weights) and then row(i, values) for every row, from the stream positions the
// generator run reaches for instance tt.
template <class W, class R>
void draw(Type type, int N, int tt, std::uint32_t seed, Values v, W&& w, R&& row) {
  check_args(N, tt);
  const TypeInfo& info = type_info(type);
  visit_type(type, [&](auto T) {
    using Ty = decltype(T);
    const std::vector<double> pair_values = value_table(Ty::pair_codes, Ty::pair_value, v);
    const std::vector<double> weight_values = value_table(Ty::weight_codes, Ty::weight_value, v);

    Random r = weight_pass_start(info, N, seed, tt);
    std::vector<double> weights(static_cast<std::size_t>(N));
    for (double& x : weights) x = weight_values[Ty::draw_weight(r)];
    w(std::span<const double>(weights));

    r = instance_start(info, N, seed, tt);
    std::vector<double> values(static_cast<std::size_t>(N));
    for (int i = 0; i + 1 < N; ++i) {
      const auto n = static_cast<std::size_t>(N - 1 - i);
      for (std::size_t k = 0; k < n; ++k) values[k] = pair_values[Ty::draw_pair(r)];
      row(i, std::span<const double>(values.data(), n));
    }
  });
}

}  // namespace

Instance generate(Type type, int N, int tt, std::uint32_t seed, Values values) {
  Instance::Store w, d;
  check_args(N, tt);
  d.reserve(static_cast<std::size_t>(pair_count(N)));
  draw(
      type, N, tt, seed, values, [&](std::span<const double> x) { w.assign(x.begin(), x.end()); },
      [&](int, std::span<const double> x) { d.insert(d.end(), x.begin(), x.end()); });
  return InstanceParts::make(std::move(w), std::move(d));
}

Instance generate(Type type, int N, int tt, Values values) {
  return generate(type, N, tt, static_cast<std::uint32_t>(N), values);
}

void visit(Type type, int N, int tt, std::uint32_t seed, const RowVisitor& v, Values values) {
  draw(
      type, N, tt, seed, values,
      [&](std::span<const double> x) {
        if (v.weights) v.weights(x);
      },
      [&](int i, std::span<const double> x) {
        if (v.row) v.row(i, x);
      });
}

void visit(Type type, int N, int tt, const RowVisitor& v, Values values) {
  visit(type, N, tt, static_cast<std::uint32_t>(N), v, values);
}

}  // namespace instgen
