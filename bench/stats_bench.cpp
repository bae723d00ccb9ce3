// instgen::stats against what it is measured by: the canonical 80 instances' figures drawn on
// every core, against generate() of the 80 into memory (one at a time, and on every core);
// a file's figures (load, then stats) against load alone.
//
// Usage: stats_bench [--repeat K] [FILE]
//   FILE: an instance file for the second part (e.g. I_5000_1.txt, written by
//   `instgen generate -t I -n 5000 -i 1`); without it the second part is left out.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <instgen/instgen.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double best_of(int repeat, const std::function<void()>& f) {
  double best = 1e300;
  for (int r = 0; r < repeat; ++r) {
    const auto t = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t).count());
  }
  return best;
}

// Calls f(i) for every canonical file i on `threads` threads, each taking the next file.
void each_file(unsigned threads, const std::function<void(std::size_t)>& f) {
  const std::size_t files = instgen::canonical_files().size();
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned k = 0; k < threads; ++k)
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < files;) f(i);
    });
  for (std::thread& t : pool) t.join();
}

struct File {
  instgen::Type type;
  int N, tt;
};
File file(std::size_t i) {
  const auto n = instgen::parse_instance_name(std::string(instgen::canonical_files()[i].name));
  return {n->type, n->N, n->tt};
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (!a.starts_with("-") && path.empty()) {
      path = a;
    } else {
      std::fprintf(stderr, "usage: stats_bench [--repeat K] [FILE]\n");
      return 2;
    }
  }
  try {
    const unsigned cores = instgen::default_threads();
    std::atomic<std::uint64_t> sink{0};  // so that nothing computed can be left out
    const double generate_one = best_of(repeat, [&] {
      each_file(1, [&](std::size_t i) {
        const File f = file(i);
        sink += instgen::generate(f.type, f.N, f.tt).pairs().size();
      });
    });
    const double generate_all = best_of(repeat, [&] {
      each_file(cores, [&](std::size_t i) {
        const File f = file(i);
        sink += instgen::generate(f.type, f.N, f.tt).pairs().size();
      });
    });
    const double stats_all = best_of(repeat, [&] {
      each_file(cores, [&](std::size_t i) {
        const File f = file(i);
        sink += instgen::stats(f.type, f.N, f.tt).pairs.count;
      });
    });
    const double stats_one = best_of(repeat, [&] {
      each_file(1, [&](std::size_t i) {
        const File f = file(i);
        sink += instgen::stats(f.type, f.N, f.tt).pairs.count;
      });
    });
    std::printf("instgen %s; %u threads; best of %d\n", instgen::version, cores, repeat);
    std::printf("%-48s %9s\n", "the canonical 80", "seconds");
    std::printf("%-48s %9.3f\n", "generate() into memory, one at a time", generate_one);
    std::printf("%-48s %9.3f\n", "generate() into memory, on every core", generate_all);
    std::printf("%-48s %9.3f\n", "stats(type, N, tt), one at a time", stats_one);
    std::printf("%-48s %9.3f   %.2f and %.2f of generate() (target <= 1.5)\n",
                "stats(type, N, tt), on every core", stats_all, stats_all / generate_one,
                stats_all / generate_all);
    if (!path.empty()) {
      instgen::Instance inst;
      const double load = best_of(repeat, [&] { inst = instgen::load(path); });
      const double figures = best_of(repeat, [&] { sink += instgen::stats(inst).pairs.count; });
      std::printf("%-48s %9.3f\n", ("load(" + path + ")").c_str(), load);
      std::printf("%-48s %9.3f   load + stats = %.2f load\n", "stats(Instance) of it", figures,
                  (load + figures) / load);
    }
    return sink == 0 ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stats_bench: %s\n", e.what());
    return 1;
  }
}
