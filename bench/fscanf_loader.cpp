// The loader a user writes first: one fscanf per line into vectors. A baseline for
// instgen::load, not a reader of every file (no checks beyond what fscanf reports).
//
// Usage: fscanf_loader FILE

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fscanf_loader FILE\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "r");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  int n = 0;
  if (std::fscanf(f, "%d", &n) != 1 || n < 2) {
    std::fprintf(stderr, "fscanf_loader: %s: no header\n", argv[1]);
    return 1;
  }
  std::vector<double> w(static_cast<std::size_t>(n));
  std::vector<double> d;
  d.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n - 1) / 2);
  int i = 0, j = 0;
  double x = 0;
  for (int k = 0; k < n; ++k) {
    if (std::fscanf(f, "%d %lf", &i, &x) != 2) return 1;
    w[static_cast<std::size_t>(k)] = x;
  }
  while (std::fscanf(f, "%d %d %lf", &i, &j, &x) == 3) d.push_back(x);
  std::fclose(f);
  double sum = 0;
  for (double v : w) sum += v;
  for (double v : d) sum += v;
  std::printf("%d %.2f\n", n, sum);
  return d.size() == static_cast<std::size_t>(n) * static_cast<std::size_t>(n - 1) / 2 ? 0 : 1;
}
