// Loads one instance file with instgen::load, as a solver would, and prints what it read:
// N and a sum over every value, so that nothing of the load can be left out. With --time,
// the seconds load() itself took go to stderr: the load without the process around it.
//
// Usage: load_bench [--time] FILE

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>

#include <instgen/instance.hpp>

int main(int argc, char** argv) {
  const bool timed = argc == 3 && std::strcmp(argv[1], "--time") == 0;
  if (argc != 2 && !timed) {
    std::fprintf(stderr, "usage: load_bench [--time] FILE\n");
    return 2;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    const instgen::Instance inst = instgen::load(argv[argc - 1]);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (timed) std::fprintf(stderr, "%.4f\n", took.count());
    // Four sums side by side: one would wait an addition's latency for each of the 12.5
    // million values, a fifth of the time the load itself takes.
    double sum[4] = {0, 0, 0, 0};
    for (double x : inst.weights()) sum[0] += x;
    const std::span<const double> d = inst.pairs();
    std::size_t k = 0;
    for (; k + 4 <= d.size(); k += 4) {
      for (int l = 0; l < 4; ++l) sum[l] += d[k + static_cast<std::size_t>(l)];
    }
    for (; k < d.size(); ++k) sum[0] += d[k];
    std::printf("%d %.2f\n", inst.size(), (sum[0] + sum[1]) + (sum[2] + sum[3]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "load_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
