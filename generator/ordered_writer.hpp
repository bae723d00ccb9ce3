#pragma once
// One instance's text, formatted in chunks on worker threads and written in order.

#include "generator/sink.hpp"
#include "generator/text.hpp"

namespace instgen {

// Formats the chunks of `text` on `threads` worker threads (none: on the calling thread) and
// hands them to `sink` strictly in order, the calling thread doing the writing. At most
// threads + 2 chunks are held at once. The first exception, from a worker or the sink, stops
// the work and is rethrown here after every thread has ended.
void write_text(const InstanceText& text, Sink& sink, unsigned threads);

}  // namespace instgen
