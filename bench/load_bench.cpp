// Loads one instance file with instgen::load, as a solver would, and prints what it read:
// N and a sum over every value, so that nothing of the load can be left out.
//
// Usage: load_bench FILE

#include <cstdio>
#include <exception>

#include <instgen/instance.hpp>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: load_bench FILE\n");
    return 2;
  }
  try {
    const instgen::Instance inst = instgen::load(argv[1]);
    double sum = 0;
    for (double x : inst.weights()) sum += x;
    for (double x : inst.pairs()) sum += x;
    std::printf("%d %.2f\n", inst.size(), sum);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "load_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
