#include <instgen/instance.hpp>

#include <algorithm>

#include "platform/threads.hpp"

namespace instgen {

Instance::Instance(std::vector<double> weights, std::vector<double> pairs)
    : Instance(Store(weights.begin(), weights.end()), Store(pairs.begin(), pairs.end()), 0) {}

Instance::Instance(Store weights, Store pairs, int) : w_(std::move(weights)), d_(std::move(pairs)) {
  if (pair_count(static_cast<int>(w_.size())) != d_.size())
    throw std::invalid_argument("an instance of N items has N(N-1)/2 pair values");
}

// Tile by tile, so that the transposed half is written within the cache rather than one row
// apart per value. A band of rows is one piece of work: it writes the upper part of its rows
// and the lower part of its columns, which no other band writes; the bands come largest
// first, so the last to end are short.
void fill_matrix(const Instance& inst, double* m, unsigned threads) {
  const auto n = static_cast<std::size_t>(inst.size());
  constexpr std::size_t tile = 64;
  const auto bands = static_cast<int>((n + tile - 1) / tile);
  for_each_parallel(0, bands - 1, std::max(1u, threads), [&](int band) {
    const std::size_t i0 = static_cast<std::size_t>(band) * tile;
    const std::size_t i1 = std::min(n, i0 + tile);
    for (std::size_t j0 = i0; j0 < n; j0 += tile) {
      const std::size_t j1 = std::min(n, j0 + tile);
      for (std::size_t i = i0; i < i1; ++i) {
        const double* row = inst.row(static_cast<int>(i)).data();  // pairs (i, i+1) ..
        double* upper = m + i * n;
        for (std::size_t j = std::max(j0, i + 1); j < j1; ++j) {
          const double x = row[j - i - 1];
          upper[j] = x;
          m[j * n + i] = x;
        }
      }
    }
    for (std::size_t i = i0; i < i1; ++i) m[i * n + i] = 0.0;
  });
}

LoadError::LoadError(std::string path, std::uint64_t line, const std::string& reason, int system_error)
    : std::runtime_error(path + ": " + (line != 0 ? "line " + std::to_string(line) + ": " : std::string()) +
                         reason),
      path_(std::move(path)),
      line_(line),
      system_error_(system_error) {}

}  // namespace instgen

