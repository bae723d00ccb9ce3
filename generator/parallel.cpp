/*
 * Divides a thread budget among files, and runs a loop whose calling thread works beside the
 * threads it starts, all drawing indices from one mutex-guarded counter.
 */
#include "generator/parallel.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "generator/os.hpp"

namespace instgen {

unsigned default_threads() {
  const unsigned n = usable_cores();
  return n == 0 ? 1 : n;
}

JobSplit split_jobs(unsigned jobs, std::size_t files) {
  jobs = std::max(1u, jobs);
  JobSplit s;
  s.files = static_cast<unsigned>(std::clamp<std::size_t>(files, 1, jobs));
  const unsigned per_file = jobs / s.files;
  // With 8 jobs, 3 files get 8 / 3 = 2 threads each; with 4 jobs the quotient 1 becomes 0.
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
        // Calls still running after stop is set may fail too, so a smaller index replaces the kept
        // error.
        if (i < failed_at) {
          failed_at = i;
          error = std::current_exception();
        }
      }
    }
  };
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread is a worker too.
  for (unsigned k = 1; k < threads; ++k) pool.emplace_back(worker);
  worker();
  for (auto& t : pool) t.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace instgen
