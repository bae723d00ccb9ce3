/*
 * Shares a thread budget between files and runs work on threads. for_each_parallel goes through
 * ordered_parallel to run_parallel, where the caller works beside the threads its ThreadGroup
 * holds.
 */
#include "platform/threads.hpp"

#include <algorithm>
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
  // Zero files count as one, so the division below is safe from zero. With 8 jobs, 3 files get 2
  // threads each; 5 files would get 1, stored as 0.
  s.files = static_cast<unsigned>(std::clamp<std::uint64_t>(files, 1, jobs));
  const unsigned per_file = jobs / s.files;
  s.threads_per_file = per_file >= 2 ? per_file : 0;
  return s;
}

void for_each_parallel(int first, int last, unsigned threads, const std::function<void(int)>& f) {
  if (last < first) return;
  const auto count = static_cast<unsigned>(last - first + 1);
  int next = first;
  ordered_parallel(
      std::clamp(threads, 1u, count), 0,
      [&]() -> std::optional<int> {
        if (next > last) return std::nullopt;
        // Needs no atomic: ordered_parallel calls this under its take_mu.
        return next++;
      },
      [&](int i) { f(i); });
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
  // The group's destructor then joins the others, so whatever worker refers to must last until
  // this function returns.
  worker();
}

}  // namespace instgen
