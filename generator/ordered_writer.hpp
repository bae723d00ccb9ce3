#pragma once
// One instance's text, formatted in chunks on worker threads and written in order.

#include <cstddef>

#include "platform/sink.hpp"
#include "generator/text.hpp"

namespace instgen {

// Formats the chunks of `text` on `threads` worker threads (none: on the calling thread) and
// hands them to `sink` strictly in order, the calling thread doing the writing. At most
// threads + 2 chunks are held at once. The first exception, from a worker or the sink, stops
// the work and is rethrown here after every thread has ended.
void write_text(const InstanceText& text, Sink& sink, unsigned threads);

// Into a regular file (a sink that knows its position) the text goes out in writes of this
// many bytes, each ending on a multiple of it in the file, but the last. The kernel takes
// them in whole large pages of its cache, which costs it less than writes cut anywhere (with
// 512 KiB units on ext4, a sixth less). Larger ones cost it more once its memory has been
// through many files, their pages being harder to find: with 512 KiB the ten I_5000 files
// took the kernel 1.1 to 1.2 s on one core where 256 KiB took 0.6 to 0.7 s (the same with a
// ready buffer), though the two were alike on a fresh machine.
inline constexpr std::size_t file_write_unit = std::size_t{1} << 18;

}  // namespace instgen
