// Figures a solver might start from, for an instance drawn in memory or read from a file:
//   instance_stats TYPE N TT     e.g. instance_stats IV 3000 7
//   instance_stats FILE          e.g. instance_stats IV_3000_7.txt.zst
#include <instgen/instgen.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

struct Stats {
  long long negative = 0, zero = 0, positive = 0;
  double weight_sum = 0, pair_sum = 0;

  void weights(std::span<const double> w) {
    for (double x : w) weight_sum += x;
  }
  void row(std::span<const double> r) {
    for (double v : r) {
      (v < 0 ? negative : v > 0 ? positive : zero) += 1;
      pair_sum += v;
    }
  }
  void print(int N) const {
    std::printf("items %d, total weight %.2f\n", N, weight_sum);
    std::printf("pairs: %lld negative, %lld zero, %lld positive; sum %.2f\n", negative, zero, positive, pair_sum);
  }
};

}  // namespace

int main(int argc, char** argv) {
  try {
    Stats s;
    if (argc == 4) {
      const auto type = instgen::type_from_tag(argv[1]);
      if (!type) {
        std::fprintf(stderr, "instance_stats: %s is not an instance type\n", argv[1]);
        return 2;
      }
      const int N = std::atoi(argv[2]), tt = std::atoi(argv[3]);
      // Streamed row by row: the pairs are never held.
      instgen::visit(*type, N, tt,
                     {[&](std::span<const double> w) { s.weights(w); },
                      [&](int, std::span<const double> row) { s.row(row); }});
      s.print(N);
      return 0;
    }
    if (argc == 2) {
      const instgen::Instance inst = instgen::load(argv[1]);
      s.weights(inst.weights());
      for (int i = 0; i + 1 < inst.size(); ++i) s.row(inst.row(i));
      s.print(inst.size());
      return 0;
    }
    std::fprintf(stderr, "usage: instance_stats TYPE N TT | instance_stats FILE (instgen %s)\n", instgen::version);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "instance_stats: %s\n", e.what());
    return 1;
  }
}
