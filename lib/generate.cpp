/*
 * Draws an instance's weights and pair values from a seeded random stream, either into one store
 * filled by several threads or row by row into a visitor's callbacks. Both ways turn draw codes
 * into doubles through tables built beforehand, and both take weights and pairs from two
 * separately computed stream positions, so the same arguments give the same values. The shorter
 * overloads fill in the item count as seed, or the default thread count.
 */
#include <algorithm>
#include <vector>

#include "generator/text.hpp"
#include "lib/instance_parts.hpp"
#include "platform/threads.hpp"
#include <instgen/instance.hpp>

#include "lib/generated.hpp"

namespace instgen {

namespace {

// Pairs drawn as one piece of work: each piece starts by a jump to its own place in the
// stream, so pieces are drawn on any thread, in any order, into their own part of the store.
constexpr std::uint64_t piece_pairs = std::uint64_t{1} << 16;

// Calls w(weights) and then row(i, values) for every row, from the stream positions the
// generator run reaches for instance tt.
template <class W, class R>
void draw(Type type, int N, int tt, std::uint32_t seed, Values v, W&& w, R&& row) {
  check_instance_args(N, tt);
  const TypeInfo& info = type_info(type);
  visit_type(type, [&](auto T) {
    using Ty = decltype(T);
    // Only the tables are built on several threads; the drawing and the callbacks run on the
    // calling thread.
    const unsigned threads = default_threads();
    const std::vector<double> pair_values = value_table(Ty::pair_codes, Ty::pair_value, v, threads);
    const std::vector<double> weight_values =
        value_table(Ty::weight_codes, Ty::weight_value, v, threads);

    Random r = weight_pass_start(info, N, seed, tt);
    std::vector<double> weights(static_cast<std::size_t>(N));
    for (double& x : weights) x = weight_values[Ty::draw_weight(r)];
    w(std::span<const double>(weights));

    // The pairs start from their own position, not from where the weight draws left the stream.
    r = instance_start(info, N, seed, tt);
    std::vector<double> values(static_cast<std::size_t>(N));
    // Row i holds the pairs of item i with the items after it, so N = 4 gives rows of 3, 2 and 1
    // values.
    for (int i = 0; i + 1 < N; ++i) {
      const auto n = static_cast<std::size_t>(N - 1 - i);
      for (std::size_t k = 0; k < n; ++k) values[k] = pair_values[Ty::draw_pair(r)];
      // The next row overwrites this buffer, so a callback must copy what it wants to keep.
      row(i, std::span<const double>(values.data(), n));
    }
  });
}

}  // namespace

Instance generate(Type type, int N, int tt, std::uint32_t seed, Values values, unsigned threads) {
  check_instance_args(N, tt);
  threads = std::max(1u, threads);
  const TypeInfo& info = type_info(type);
  return visit_type(type, [&](auto T) {
    using Ty = decltype(T);
    const std::vector<double> pair_values =
        value_table(Ty::pair_codes, Ty::pair_value, values, threads);
    const std::vector<double> weight_values =
        value_table(Ty::weight_codes, Ty::weight_value, values, threads);

    Random r = weight_pass_start(info, N, seed, tt);
    Instance::Store w(static_cast<std::size_t>(N));
    for (double& x : w) x = weight_values[Ty::draw_weight(r)];

    // Each piece faults in the pages it fills.
    const std::uint64_t pairs = pair_count(N);
    Instance::Store d;
    InstanceParts::size_store(d, static_cast<std::size_t>(pairs));
    const Random start = instance_start(info, N, seed, tt);
    // Rounded up so that the remainder gets a piece: N = 448 has 100128 pairs, hence two pieces,
    // the second covering 65536 to 100127.
    const auto pieces = static_cast<int>((pairs + piece_pairs - 1) / piece_pairs);
    for_each_parallel(0, pieces - 1, threads, [&](int k) {
      const std::uint64_t first = static_cast<std::uint64_t>(k) * piece_pairs;
      const std::uint64_t last = std::min(pairs, first + piece_pairs);
      Random q = start;
      // Skips the draws of all earlier pairs. Each draw_pair must use exactly pair_draws of them,
      // or the values would depend on where pieces begin.
      q.discard(first * static_cast<std::uint64_t>(Ty::pair_draws));
      double* out = d.data();
      for (std::uint64_t i = first; i < last; ++i) out[i] = pair_values[Ty::draw_pair(q)];
    });
    return InstanceParts::make(std::move(w), std::move(d));
  });
}

Instance generate(Type type, int N, int tt, std::uint32_t seed, Values values) {
  return generate(type, N, tt, seed, values, default_threads());
}

Instance generate(Type type, int N, int tt, Values values) {
  return generate(type, N, tt, static_cast<std::uint32_t>(N), values);
}

// A callback left empty is skipped, but its values are still drawn.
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
