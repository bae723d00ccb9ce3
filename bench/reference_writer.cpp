// The plain writer the generators are measured against: the whole N x N store held in memory,
// every value drawn by its type's rule in the run's order, and one buffered fprintf per line
// through the C library's "%5.2lf". Its bytes differ from the generators' where glibc rounds
// a two-decimal tie differently; its cost is what matters here.
//
// Usage: reference_writer TYPE N [COUNT]
// Writes instances 1..COUNT (default 10) of the stream seeded with N to TAG_N_tt.txt in the
// working directory, opened for appending.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "generator/random.hpp"
#include "types/types.hpp"

namespace {

int N;
double* w;
double** D;

template <class T>
void draw_instance(instgen::Random& r) {
  for (int i = 0; i < N; ++i) {
    for (int j = i + 1; j < N; ++j) {
      D[i][j] = T::pair_value(T::draw_pair(r));
      D[j][i] = D[i][j];
    }
  }
  for (int i = 0; i < N; ++i) w[i] = T::weight_value(T::draw_weight(r));
}

// The home runtime's text mode stores each "\n" as CR LF; on this platform the stream
// writes what it is given, so the CR is part of the format.
void Outputing(const instgen::TypeInfo& t, int tt) {
  char buff[80];
  std::snprintf(buff, sizeof buff, "%s_%d_%d.txt", std::string(t.tag).c_str(), N, tt);
  FILE* fp = std::fopen(buff, "a+");
  if (fp == nullptr) {
    std::perror(buff);
    std::exit(1);
  }
  // The type's layout as format strings; its gaps are blanks, which hold no '%'.
  const std::string weight_gap(t.layout.weight_gap), pair_gap(t.layout.pair_gap);
  const std::string weight_format = "%d" + weight_gap + "%5.2lf\r\n";
  const std::string pair_format = "%d" + pair_gap + "%d" + pair_gap + "%5.2lf\r\n";
  std::fprintf(fp, "%d\r\n", N);
  for (int i = 0; i < N; ++i) std::fprintf(fp, weight_format.c_str(), i + 1, w[i]);
  for (int i = 0; i < N; ++i) {
    for (int j = i + 1; j < N; ++j) std::fprintf(fp, pair_format.c_str(), i + 1, j + 1, D[i][j]);
  }
  if (std::fclose(fp) != 0) {
    std::perror(buff);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = argc < 3 ? std::nullopt : instgen::type_from_tag(argv[1]);
  if (!parsed) {
    std::string tags;
    for (instgen::Type t : instgen::all_types)
      tags.append(tags.empty() ? "" : "|").append(instgen::type_tag(t));
    std::fprintf(stderr, "usage: reference_writer %s N [COUNT]\n", tags.c_str());
    return 2;
  }
  const instgen::Type type = *parsed;
  N = std::atoi(argv[2]);
  const int count = argc > 3 ? std::atoi(argv[3]) : 10;
  if (N < 2 || count < 1 || count > 10) {
    std::fprintf(stderr, "reference_writer: N must be at least 2 and COUNT within 1..10\n");
    return 2;
  }
  instgen::Random r(static_cast<std::uint32_t>(N));
  w = new double[N];
  D = new double*[N];
  for (int i = 0; i < N; ++i) D[i] = new double[N];
  const instgen::TypeInfo& t = instgen::type_info(type);
  for (int tt = 1; tt <= count; ++tt) {
    instgen::visit_type(type, [&](auto T) { draw_instance<decltype(T)>(r); });
    Outputing(t, tt);
  }
  return 0;
}
