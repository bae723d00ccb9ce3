#include <vector>

#include "generator/text.hpp"
#include <instgen/instance.hpp>

#include "lib/generated.hpp"

namespace instgen {

namespace {

// Calls w(weights) and then row(i, values) for every row, from the stream positions the
// generator run reaches for instance tt.
template <class W, class R>
void draw(Type type, int N, int tt, std::uint32_t seed, Values v, W&& w, R&& row) {
  check_instance_args(N, tt);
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
  std::vector<double> w, d;
  check_instance_args(N, tt);
  d.reserve(static_cast<std::size_t>(pair_count(N)));
  draw(
      type, N, tt, seed, values, [&](std::span<const double> x) { w.assign(x.begin(), x.end()); },
      [&](int, std::span<const double> x) { d.insert(d.end(), x.begin(), x.end()); });
  return Instance(std::move(w), std::move(d));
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
