#include "lib/store.hpp"

#include <algorithm>
#include <cstring>

#include "platform/os.hpp"
#include "platform/threads.hpp"

namespace instgen {

namespace {
// A store smaller than this faults in quickly enough on one thread.
constexpr std::size_t store_touched_in_parallel = std::size_t{64} << 20;
}  // namespace

std::vector<double> zeroed_store(std::size_t n, unsigned threads) {
  std::vector<double> v;
  v.reserve(n);
  const std::size_t bytes = n * sizeof(double);
  if (bytes >= store_touched_in_parallel) {
    prefer_large_pages(v.data(), bytes);
    if (threads >= 2) {
      // Parts of whole pages, so that no page is faulted in by two threads.
      const std::size_t page = page_size();
      const int parts = static_cast<int>(threads);
      for_each_parallel(0, parts - 1, threads, [&](int k) {
        const auto part = static_cast<std::size_t>(k);
        const std::size_t a = bytes / threads * part / page * page;
        const std::size_t b = k + 1 == parts ? bytes : bytes / threads * (part + 1) / page * page;
        std::memset(reinterpret_cast<char*>(v.data()) + a, 0, b - a);
      });
    }
  }
  v.resize(n);
  return v;
}

}  // namespace instgen
