#pragma once
// Spreading work over threads: how many there are, how they are shared between files, and
// the one way work is run on them: tasks taken in order, done at once, their results handed
// on in order, the first failure ending it all.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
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

// No emission: the results of ordered_parallel's work are dropped as they are made.
struct NoEmit {};

// Runs tasks on up to `threads` threads at once (at least the calling one; fewer when the
// system refuses more).
//   next()     the next task as a std::optional, nothing at the end: called one at a time,
//              in order, so the tasks are numbered 0, 1, 2, ... as they are taken;
//   work(t)    the task's result, on any thread, several at once;
//   emit(r)    each result in the order of the tasks, one at a time, as soon as it and all
//              before it are done, outside any lock (the other threads go on meanwhile).
// At most `window` (at least 1) results are made ahead of the next to emit: a task taken
// beyond them waits to start, so any number of tasks runs in the same memory. A task is
// dropped once worked on, before its result is emitted.
// A failure ends the run as it would end on one thread: when next, work or emit throws for a
// task (a failing next() for the task it would have handed out), every task before it is
// still done and emitted, no task after it starts (those running end, their results
// dropped), and the exception of the earliest failing task is rethrown.
template <class Next, class Work, class Emit = NoEmit>
void ordered_parallel(unsigned threads, std::size_t window, Next&& next, Work&& work,
                      Emit&& emit = {}) {
  using Task = typename std::invoke_result_t<Next&>::value_type;
  using Result = std::invoke_result_t<Work&, Task&>;
  constexpr bool emits = !std::is_same_v<std::remove_cvref_t<Emit>, NoEmit>;
  // void results are never stored: there is then nothing to emit either.
  using Stored = std::conditional_t<emits, Result, char>;
  static_assert(!emits || !std::is_void_v<Result>, "emit needs a result from work");

  std::mutex take_mu;      // taking a task; taken before mu where both are held
  std::uint64_t taken = 0;  // under take_mu
  std::mutex mu;
  std::condition_variable moved;  // a result emitted, or a failure
  std::uint64_t emitted = 0;
  bool ended = false;     // next() has said there are no more tasks
  bool emitting = false;  // a thread is emitting, outside the lock
  std::uint64_t failed_at = ~std::uint64_t{0};  // the earliest failing task: none from it on runs
  std::exception_ptr error;
  if (window == 0) window = 1;
  std::vector<std::optional<Stored>> ready(emits ? window : 0);

  // Call with mu held, from a catch block.
  auto fail = [&](std::uint64_t i) {
    if (i < failed_at) {
      failed_at = i;
      error = std::current_exception();
    }
    moved.notify_all();
  };
  // Emits what is ready in order, unless another thread is at it: each run of results ready
  // in order at once, so that the waiting threads are woken once per run, not per result.
  // Call with the lock held.
  std::vector<Stored> out;
  auto emit_ready = [&](std::unique_lock<std::mutex>& lock) {
    if (emitting) return;
    emitting = true;
    while (emitted < failed_at && ready[emitted % window]) {
      out.clear();
      for (std::uint64_t k = emitted; k < failed_at && ready[k % window] && out.size() < window; ++k) {
        out.push_back(std::move(*ready[k % window]));
        ready[k % window].reset();
      }
      lock.unlock();
      std::size_t done = 0;
      try {
        for (; done < out.size(); ++done) {
          if constexpr (emits) emit(out[done]);
        }
      } catch (...) {
        lock.lock();
        fail(emitted + done);
        break;
      }
      lock.lock();
      emitted += out.size();
      moved.notify_all();
    }
    emitting = false;
  };
  // The next task and its number, waited for until it fits the window; nothing once the
  // tasks have ended or a task before it has failed. Tasks are taken under a lock of their
  // own, so that a slow next() holds up no result on its way out.
  auto take = [&](std::uint64_t& i) -> std::optional<Task> {
    std::optional<Task> task;
    {
      std::lock_guard take_lock(take_mu);
      i = taken;
      {
        std::lock_guard lock(mu);
        if (ended || i >= failed_at) return std::nullopt;
      }
      try {
        task = next();
      } catch (...) {
        std::lock_guard lock(mu);
        fail(i);
        return std::nullopt;
      }
      if (!task) {
        std::lock_guard lock(mu);
        ended = true;
        return std::nullopt;
      }
      ++taken;
    }
    if constexpr (emits) {
      std::unique_lock lock(mu);
      // Task `emitted` is taken, and never waits here: the window always drains.
      moved.wait(lock, [&] { return i >= failed_at || i < emitted + window; });
      if (i >= failed_at) return std::nullopt;
    }
    return task;
  };

  run_parallel(std::max(1u, threads), [&] {
    for (;;) {
      std::uint64_t i = 0;
      std::optional<Task> task = take(i);
      if (!task) return;
      std::optional<Stored> result;
      try {
        if constexpr (emits) {
          result.emplace(work(*task));
        } else {
          work(*task);
        }
      } catch (...) {
        std::lock_guard lock(mu);
        fail(i);
        return;
      }
      task.reset();
      if constexpr (emits) {
        std::unique_lock lock(mu);
        if (i >= failed_at) return;
        ready[i % window] = std::move(result);
        emit_ready(lock);
      }
    }
  });
  if (error) std::rethrow_exception(error);
}

// Calls f(i) for i = first..last on up to `threads` threads at once (at least one). After a
// call throws, no new i is started; once the running calls have ended, the exception of the
// smallest failing i is rethrown.
void for_each_parallel(int first, int last, unsigned threads, const std::function<void(int)>& f);

}  // namespace instgen
