#include "generator/run.hpp"

#include <cstdio>
#include <exception>

#include "generator/ordered_writer.hpp"
#include "generator/parallel.hpp"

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

void Outputing(const SeriesText& g, int tt, unsigned threads) {
  FileSink fp(file_name(g.type(), g.items(), tt), OpenMode::append);
  write_text(g.text(tt), fp, threads);
  fp.finish();
}

int run_program(std::string_view program, Type type, int N) noexcept {
  try {
    // The store holds O(N): text tables and, per file being written, half a MiB of text; the
    // pair values are drawn as they are written, never held, so no allocation can fail for
    // lack of memory at these sizes.
    const SeriesText g(type, N, static_cast<std::uint32_t>(N));
    // Formatting one file outruns the kernel's copy into the page cache, so the cores are
    // best spent writing several instances at once, each on one thread.
    for_each_parallel(1, canonical_instances, default_threads(), [&](int tt) { Outputing(g, tt, 0); });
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
