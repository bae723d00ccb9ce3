// Spreading work over threads: the split between files and within them, and the one parallel
// loop every part uses (tasks taken in order, results handed on in order, the earliest failure
// reported).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(__unix__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/threads.hpp"

namespace instgen {
namespace {

// The split against what it promises, over every small case and a few huge file counts: files
// at once as many as can be (one at least, never more than there are or than threads), and
// the threads left over per file either all given (two or more) or none (one helper is no
// help: the file's own thread does its work).
TEST(Threads, SplitJobsOverEverySmallCase) {
  for (unsigned jobs = 0; jobs <= 70; ++jobs) {
    for (std::uint64_t files : {0ull, 1ull, 2ull, 3ull, 5ull, 7ull, 8ull, 15ull, 16ull, 17ull,
                                64ull, 69ull, 70ull, 71ull, 1000ull, 1ull << 40, ~0ull}) {
      const JobSplit s = split_jobs(jobs, files);
      const unsigned have = std::max(1u, jobs);
      const std::uint64_t want_files =
          std::min<std::uint64_t>(have, std::max<std::uint64_t>(files, 1));
      EXPECT_EQ(s.files, want_files) << jobs << " jobs, " << files << " files";
      EXPECT_NE(s.threads_per_file, 1u);
      EXPECT_LE(std::uint64_t{s.files} * std::max(1u, s.threads_per_file), have);
      if (s.threads_per_file != 0) {
        EXPECT_GT(std::uint64_t{s.files} * (s.threads_per_file + 1), have) << "threads left unused";
      } else {
        EXPECT_LT(have, 2 * std::uint64_t{s.files}) << "a file could have had two threads";
      }
    }
  }
  struct Case {
    unsigned jobs;
    std::uint64_t files;
    JobSplit want;
  };
  for (const Case& c :
       {Case{8, 3, {3, 2}}, Case{16, 1, {1, 16}}, Case{8, 100, {8, 0}}, Case{5, 3, {3, 0}},
        Case{0, 0, {1, 0}}, Case{1, 1, {1, 0}}, Case{15, 2, {2, 7}}}) {
    const JobSplit s = split_jobs(c.jobs, c.files);
    EXPECT_EQ(s.files, c.want.files) << c.jobs << " jobs, " << c.files << " files";
    EXPECT_EQ(s.threads_per_file, c.want.threads_per_file)
        << c.jobs << " jobs, " << c.files << " files";
  }
}

// Tasks 0..count-1 with some given one at a time in turn.
struct Counter {
  int count;
  int next = 0;
  std::optional<int> operator()() {
    if (next == count) return std::nullopt;
    return next++;
  }
};

// Later tasks finish first where they can, so that results arrive out of order.
void late_for_early(int i, int count) {
  std::this_thread::sleep_for(std::chrono::microseconds(((count - i) % 7) * 50));
}

TEST(Threads, OrderedParallelEmitsInOrderWithinTheWindow) {
  constexpr int count = 400;
  for (unsigned threads : {1u, 2u, 3u, 8u}) {
    for (std::size_t window : {1u, 3u, 64u, 1000u}) {
      std::vector<int> out;
      std::atomic<int> ahead{0}, most_ahead{0};  // results made and not yet emitted
      std::set<std::thread::id> emitters;
      ordered_parallel(
          threads, window, Counter{count},
          [&](int i) {
            late_for_early(i, count);
            const int a = ++ahead;
            for (int m = most_ahead; a > m && !most_ahead.compare_exchange_weak(m, a);) {
            }
            return std::to_string(i);
          },
          [&](const std::string& r) {
            --ahead;
            out.push_back(std::stoi(r));  // never two emits at once: no lock needed, the
            emitters.insert(std::this_thread::get_id());  // sanitizer build checks it
          });
      ASSERT_EQ(out.size(), std::size_t{count}) << threads << " threads, window " << window;
      for (int i = 0; i < count; ++i)
        ASSERT_EQ(out[i], i) << threads << " threads, window " << window;
      EXPECT_LE(most_ahead.load(), static_cast<int>(window)) << threads << " threads";
    }
  }
}

// Every task runs once, with or without emission; no task is taken after the end.
TEST(Threads, OrderedParallelRunsEveryTaskOnce) {
  for (unsigned threads : {1u, 4u, 16u}) {
    std::vector<std::atomic<int>> runs(1000);
    int calls_after_end = 0;
    int next = 0;
    ordered_parallel(
        threads, 0,
        [&]() -> std::optional<int> {
          if (next == 1000) {
            ++calls_after_end;
            return std::nullopt;
          }
          return next++;
        },
        [&](int i) { ++runs[static_cast<std::size_t>(i)]; });
    EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const auto& r) { return r == 1; }));
    EXPECT_EQ(calls_after_end, 1);
  }
  ordered_parallel(
      4, 4, Counter{0}, [](int i) { return i; }, [](int) { ADD_FAILURE() << "emitted"; });
}

// A failure ends the run as on one thread, whichever failed first in time: every task before
// the earliest failure is emitted, nothing from it on, and its exception is rethrown. A
// failing next() counts after every task it handed out, a failing emit() at its own task.
TEST(Threads, OrderedParallelReportsTheEarliestFailure) {
  struct Case {
    const char* what;
    std::set<int> work_fails;
    int next_fails;  // on taking this task; -1: never
    int emit_fails;  // -1: never
    std::string want;
  };
  const Case cases[] = {
      {"one task", {5}, -1, -1, "work 5"},
      {"an earlier task fails later", {9, 3}, -1, -1, "work 3"},
      {"the first task", {0}, -1, -1, "work 0"},
      {"next, after the tasks before it", {}, 12, -1, "next 12"},
      {"a task before a failing next", {11}, 12, -1, "work 11"},
      {"emit", {}, -1, 7, "emit 7"},
      {"a task before a failing emit", {6}, -1, 7, "work 6"},
      {"emit before a failing task", {9}, -1, 2, "emit 2"},
  };
  for (const Case& c : cases) {
    for (unsigned threads : {1u, 4u}) {
      std::vector<int> emitted;
      int next = 0;
      std::atomic<int> started{0};
      try {
        ordered_parallel(
            threads, 8,
            [&]() -> std::optional<int> {
              if (next == c.next_fails) throw std::runtime_error("next " + std::to_string(next));
              if (next == 100) return std::nullopt;
              return next++;
            },
            [&](int i) {
              ++started;
              // Of two failures the later one comes first in time where threads allow.
              const bool earliest = c.work_fails.size() > 1 && i == *c.work_fails.begin();
              std::this_thread::sleep_for(
                  std::chrono::microseconds(earliest ? 20000 : i * 7 % 5 * 20));
              if (c.work_fails.contains(i)) throw std::runtime_error("work " + std::to_string(i));
              return i;
            },
            [&](int i) {
              if (i == c.emit_fails) throw std::runtime_error("emit " + std::to_string(i));
              emitted.push_back(i);
            });
        ADD_FAILURE() << c.what << ": no failure reported";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), c.want) << c.what << " on " << threads;
      }
      const int first = std::stoi(c.want.substr(c.want.find(' ') + 1));
      // As on one thread: everything before the failure, and nothing from it on.
      EXPECT_EQ(emitted.size(), static_cast<std::size_t>(first)) << c.what << " on " << threads;
      for (std::size_t k = 0; k < emitted.size(); ++k)
        EXPECT_EQ(emitted[k], static_cast<int>(k)) << c.what;
      // On one thread nothing starts after a failure; on several, the window bounds it.
      if (threads == 1) {
        EXPECT_EQ(started.load(), std::min(first + 1, c.next_fails < 0 ? 100 : c.next_fails))
            << c.what;
      }
      EXPECT_LE(started.load(), first + 1 + 8 + 4) << c.what;
    }
  }
}

// One worker is the calling thread alone: each task is taken, worked on and emitted before
// the next is taken.
TEST(Threads, OrderedParallelOnOneWorkerIsASimpleLoop) {
  std::vector<std::string> events;
  const auto caller = std::this_thread::get_id();
  bool on_caller = true;
  int next = 0;
  ordered_parallel(
      1, 4,
      [&]() -> std::optional<int> {
        if (next == 3) return std::nullopt;
        events.push_back("take " + std::to_string(next));
        return next++;
      },
      [&](int i) {
        on_caller = on_caller && std::this_thread::get_id() == caller;
        events.push_back("work " + std::to_string(i));
        return i;
      },
      [&](int i) { events.push_back("emit " + std::to_string(i)); });
  EXPECT_TRUE(on_caller);
  const std::vector<std::string> want = {"take 0", "work 0", "emit 0", "take 1", "work 1",
                                         "emit 1", "take 2", "work 2", "emit 2"};
  EXPECT_EQ(events, want);
}

// A process that may start no thread (a pids limit) still runs every task, in order, on the
// calling thread. Root is exempt from the limit, so the child drops to nobody first.
TEST(Threads, OrderedParallelRunsWhenNoThreadCanBeStarted) {
#if defined(__unix__)
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as a limited user";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit one{1, 1};
    if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::setrlimit(RLIMIT_NPROC, &one) != 0)
      ::_exit(3);
    try {
      const auto caller = std::this_thread::get_id();
      bool on_caller = true;
      std::vector<int> out;
      ordered_parallel(
          8, 4, Counter{50},
          [&](int i) {
            on_caller = on_caller && std::this_thread::get_id() == caller;
            return i;
          },
          [&](int i) { out.push_back(i); });
      std::vector<int> want(50);
      for (int i = 0; i < 50; ++i) want[static_cast<std::size_t>(i)] = i;
      int sum = 0;
      for_each_parallel(1, 10, 8, [&](int i) { sum += i; });  // unlocked: one thread only
      ::_exit(out == want && sum == 55 ? (on_caller ? 0 : 4) : 1);
    } catch (...) {
      ::_exit(2);
    }
  }
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
  EXPECT_EQ(WEXITSTATUS(st), 0)
      << "1: wrong results, 2: failed, 3: could not drop to a limited user, "
         "4: a thread was started after all";
#else
  GTEST_SKIP() << "needs fork and a process limit";
#endif
}

}  // namespace
}  // namespace instgen
