#include <vector>

#include "generator/text.hpp"
#include <instgen/instance.hpp>

namespace instgen {

namespace {

void check_args(int N, int tt) {
  if (N < min_n || N > max_n)
    throw std::invalid_argument("number of items " + std::to_string(N) + " is out of range " +
                                std::to_string(min_n) + ".." + std::to_string(max_n));
  if (tt < 1) throw std::invalid_argument("instance numbers start at 1");
}

// Calls w(weights) and then row(i, values) for every row, from the stream positions the
// generator run reaches for instance tt.
template <class W, class R>
void draw(Type type, int N, int tt, std::uint32_t seed, W&& w, R&& row) {
  check_args(N, tt);
  const TypeInfo& info = type_info(type);
  visit_type(type, [&](auto T) {
    using Ty = decltype(T);
    std::vector<double> pair_values(Ty::pair_codes), weight_values(Ty::weight_codes);
    for (std::uint32_t c = 0; c < Ty::pair_codes; ++c) pair_values[c] = Ty::pair_value(c);
    for (std::uint32_t c = 0; c < Ty::weight_codes; ++c) weight_values[c] = Ty::weight_value(c);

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

Instance generate(Type type, int N, int tt, std::uint32_t seed) {
  std::vector<double> w, d;
  check_args(N, tt);
  d.reserve(static_cast<std::size_t>(pair_count(N)));
  draw(
      type, N, tt, seed, [&](std::span<const double> x) { w.assign(x.begin(), x.end()); },
      [&](int, std::span<const double> x) { d.insert(d.end(), x.begin(), x.end()); });
  return Instance(std::move(w), std::move(d));
}

Instance generate(Type type, int N, int tt) {
  return generate(type, N, tt, static_cast<std::uint32_t>(N));
}

void visit(Type type, int N, int tt, std::uint32_t seed, const RowVisitor& v) {
  draw(
      type, N, tt, seed,
      [&](std::span<const double> x) {
        if (v.weights) v.weights(x);
      },
      [&](int i, std::span<const double> x) {
        if (v.row) v.row(i, x);
      });
}

void visit(Type type, int N, int tt, const RowVisitor& v) {
  visit(type, N, tt, static_cast<std::uint32_t>(N), v);
}

}  // namespace instgen
