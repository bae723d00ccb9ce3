#pragma once
// Spreading work over threads: how many there are, how they are shared between files, and a
// parallel loop that stops at the first failure.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include <instgen/instance.hpp>

namespace instgen {

// default_threads() is public: <instgen/instance.hpp>.

// How `jobs` threads are spent on `files` files. Formatting one file outruns writing it, so
// the threads go first to several files at once, and only what is left over to the work
// within each file (0: that work stays on the file's own thread).
struct JobSplit {
  unsigned files;             // files handled at once, at least 1
  unsigned threads_per_file;  // 0, or at least 2
};
JobSplit split_jobs(unsigned jobs, std::uint64_t files);

// Threads started for one piece of work, joined when it ends on every path (the destructor
// joins what join() has not). A thread the system refuses to create (a pids or memory limit)
// is not an error: start() says so and the caller shares its work among the threads it has,
// down to none, so a limit costs speed, never the run.
class ThreadGroup {
 public:
  ThreadGroup() = default;
  ~ThreadGroup() { join(); }
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Runs f on a new thread; false when none could be created. f must not throw.
  bool start(std::function<void()> f) noexcept;
  unsigned size() const { return static_cast<unsigned>(threads_.size()); }
  void join() noexcept;

 private:
  std::vector<std::thread> threads_;
};

// Runs worker() on the calling thread and at once on up to threads - 1 more (fewer when the
// system has no more to give), and returns when all have ended. worker must not throw.
void run_parallel(unsigned threads, const std::function<void()>& worker);

// Calls f(i) for i = first..last on up to `threads` threads at once (at least one). After a
// call throws, no new i is started; once the running calls have ended, the exception of the
// smallest failing i is rethrown.
void for_each_parallel(int first, int last, unsigned threads, const std::function<void(int)>& f);

}  // namespace instgen
