#pragma once
// Spreading work over threads: how many there are, how they are shared between files, and a
// parallel loop that stops at the first failure.

#include <cstddef>
#include <functional>

namespace instgen {

// Worker threads to use by default: one per core the process may run on.
unsigned default_threads();

// How `jobs` threads are spent on `files` files. Formatting one file outruns writing it, so
// the threads go first to several files at once, and only what is left over to the work
// within each file (0: that work stays on the file's own thread).
struct JobSplit {
  unsigned files;             // files handled at once, at least 1
  unsigned threads_per_file;  // 0, or at least 2
};
JobSplit split_jobs(unsigned jobs, std::size_t files);

// Calls f(i) for i = first..last on up to `threads` threads at once (at least one). After a
// call throws, no new i is started; once the running calls have ended, the exception of the
// smallest failing i is rethrown.
void for_each_parallel(int first, int last, unsigned threads, const std::function<void(int)>& f);

}  // namespace instgen
