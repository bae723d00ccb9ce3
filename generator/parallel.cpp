#include "generator/parallel.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace instgen {

unsigned default_threads() {
#if defined(__linux__)
  // The cores this process may run on (taskset, cgroups), not all the machine has.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

JobSplit split_jobs(unsigned jobs, std::size_t files) {
  jobs = std::max(1u, jobs);
  JobSplit s;
  s.files = static_cast<unsigned>(std::clamp<std::size_t>(files, 1, jobs));
  const unsigned per_file = jobs / s.files;
  s.threads_per_file = per_file >= 2 ? per_file : 0;
  return s;
}

void for_each_parallel(int first, int last, unsigned threads, const std::function<void(int)>& f) {
  if (last < first) return;
  const auto count = static_cast<unsigned>(last - first + 1);
  threads = std::clamp(threads, 1u, count);
  std::mutex mu;
  int next = first;
  bool stop = false;
  int failed_at = last + 1;
  std::exception_ptr error;
  auto worker = [&] {
    for (;;) {
      int i;
      {
        std::lock_guard lock(mu);
        if (stop || next > last) return;
        i = next++;
      }
      try {
        f(i);
      } catch (...) {
        std::lock_guard lock(mu);
        stop = true;
        if (i < failed_at) {
          failed_at = i;
          error = std::current_exception();
        }
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned k = 1; k < threads; ++k) pool.emplace_back(worker);
  worker();
  for (auto& t : pool) t.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace instgen
