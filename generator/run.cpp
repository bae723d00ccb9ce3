#include "generator/run.hpp"

#include <cstdio>
#include <exception>

#include "generator/pipeline.hpp"

namespace instgen {

std::string file_name(Type type, int N, int tt) {
  std::string name(type_info(type).tag);
  name += '_';
  name += std::to_string(N);
  name += '_';
  name += std::to_string(tt);
  name += ".txt";
  return name;
}

void Outputing(const Generator& g, int tt, unsigned threads) {
  FileSink fp(file_name(g.type(), g.items(), tt), OpenMode::append);
  write_text(g.text(tt), fp, threads);
  fp.finish();
}

int run_program(std::string_view program, Type type, int N) noexcept {
  try {
    // The store holds O(N): text tables and, per chunk in flight, half a MiB of text; the
    // pair values are drawn as they are written, never held.
    const Generator g(type, N, static_cast<std::uint32_t>(N));
    const unsigned threads = default_threads();
    for (int tt = 1; tt <= instances_per_run; ++tt) Outputing(g, tt, threads);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), e.what());
  } catch (...) {
    std::fprintf(stderr, "%.*s: unknown failure\n", static_cast<int>(program.size()),
                 program.data());
  }
  return 1;
}

}  // namespace instgen
