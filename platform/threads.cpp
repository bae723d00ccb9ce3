#include "platform/threads.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>

#include "platform/os.hpp"

namespace instgen {

unsigned default_threads() {
  const unsigned n = usable_cores();
  return n == 0 ? 1 : n;
}

JobSplit split_jobs(unsigned jobs, std::uint64_t files) {
  jobs = std::max(1u, jobs);
  JobSplit s;
  s.files = static_cast<unsigned>(std::clamp<std::uint64_t>(files, 1, jobs));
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
  run_parallel(threads, worker);
  if (error) std::rethrow_exception(error);
}

bool ThreadGroup::start(std::function<void()> f) noexcept {
  try {
    threads_.emplace_back(std::move(f));
    return true;
  } catch (const std::system_error&) {
    // pthread_create refused: EAGAIN under a pids limit, or no room for another stack.
  } catch (const std::bad_alloc&) {
  }
  return false;
}

void ThreadGroup::join() noexcept {
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

void run_parallel(unsigned threads, const std::function<void()>& worker) {
  ThreadGroup group;
  for (unsigned k = 1; k < threads; ++k) {
    if (!group.start(worker)) break;
  }
  worker();
}

}  // namespace instgen
