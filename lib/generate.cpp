#include <algorithm>
#include <charconv>
#include <vector>

#include "generator/format.hpp"
#include "generator/text.hpp"
#include "lib/store.hpp"
#include "platform/threads.hpp"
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

// The value of every draw code of one rule, so that drawing stays one lookup per value. Made
// on all threads: tens of thousands of exactly rounded values and fields take as long as
// drawing a large instance's pairs on all of them.
std::vector<double> value_table(std::uint32_t codes, double (*rule)(std::uint32_t), Values values,
                                unsigned threads) {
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

// Pairs drawn as one piece of work: each piece starts by a jump to its own place in the
// stream, so pieces are drawn on any thread, in any order, into their own part of the store.
constexpr std::uint64_t piece_pairs = std::uint64_t{1} << 16;

// Calls w(weights) and then row(i, values) for every row, from the stream positions the
// generator run reaches for instance tt.
template <class W, class R>
void draw(Type type, int N, int tt, std::uint32_t seed, Values v, W&& w, R&& row) {
  check_args(N, tt);
  const TypeInfo& info = type_info(type);
  visit_type(type, [&](auto T) {
    using Ty = decltype(T);
    const unsigned threads = default_threads();
    const std::vector<double> pair_values = value_table(Ty::pair_codes, Ty::pair_value, v, threads);
    const std::vector<double> weight_values =
        value_table(Ty::weight_codes, Ty::weight_value, v, threads);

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

Instance generate(Type type, int N, int tt, std::uint32_t seed, Values values, unsigned threads) {
  check_args(N, tt);
  threads = std::max(1u, threads);
  const TypeInfo& info = type_info(type);
  return visit_type(type, [&](auto T) {
    using Ty = decltype(T);
    const std::vector<double> pair_values =
        value_table(Ty::pair_codes, Ty::pair_value, values, threads);
    const std::vector<double> weight_values =
        value_table(Ty::weight_codes, Ty::weight_value, values, threads);

    Random r = weight_pass_start(info, N, seed, tt);
    std::vector<double> w(static_cast<std::size_t>(N));
    for (double& x : w) x = weight_values[Ty::draw_weight(r)];

    const std::uint64_t pairs = pair_count(N);
    std::vector<double> d = zeroed_store(static_cast<std::size_t>(pairs), threads);
    const Random start = instance_start(info, N, seed, tt);
    const auto pieces = static_cast<int>((pairs + piece_pairs - 1) / piece_pairs);
    for_each_parallel(0, pieces - 1, threads, [&](int k) {
      const std::uint64_t first = static_cast<std::uint64_t>(k) * piece_pairs;
      const std::uint64_t last = std::min(pairs, first + piece_pairs);
      Random q = start;
      q.discard(first * static_cast<std::uint64_t>(Ty::pair_draws));
      double* out = d.data();
      for (std::uint64_t i = first; i < last; ++i) out[i] = pair_values[Ty::draw_pair(q)];
    });
    return Instance(std::move(w), std::move(d));
  });
}

Instance generate(Type type, int N, int tt, std::uint32_t seed, Values values) {
  return generate(type, N, tt, seed, values, default_threads());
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
