#pragma once

#include <functional>

#include "generator/sink.hpp"
#include "generator/text.hpp"

namespace instgen {

// Worker threads to use by default: one per core the process may run on.
unsigned default_threads();

// Formats the chunks of `text` on `threads` worker threads (none: on the calling thread) and
// hands them to `sink` strictly in order, the calling thread doing the writing. At most
// threads + 2 chunks are held at once. The first exception, from a worker or the sink, stops
// the work and is rethrown here after every thread has ended.
void write_text(const InstanceText& text, Sink& sink, unsigned threads);

// Calls f(i) for i = first..last on up to `threads` threads at once (at least one). After a
// call throws, no new i is started; once the running calls have ended, the exception of the
// smallest failing i is rethrown.
void for_each_parallel(int first, int last, unsigned threads, const std::function<void(int)>& f);

}  // namespace instgen
