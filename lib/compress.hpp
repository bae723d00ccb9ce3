#pragma once
// Compressing sinks: zstd (the library's own worker threads) and gzip (independent blocks
// compressed in parallel and joined into one member, as pigz does).

#include <cstdint>
#include <memory>

#include "platform/sink.hpp"
#include <instgen/names.hpp>

namespace instgen {

struct CompressOptions {
  Compression method = Compression::none;
  int level = 0;           // 0: the codec's default (zstd 3, gzip 6)
  unsigned threads = 0;    // 0: compress on the writing thread
  std::uint64_t size = 0;  // bytes to come, when known (0: unknown); recorded by zstd
};

// Whether this build has the codec (zstd is optional, for platforms without a build of it).
bool compression_available(Compression c);

// A sink that compresses into `out` and finishes it in its own finish(). For
// Compression::none, a sink that passes the bytes through.
std::unique_ptr<Sink> compressor(Sink& out, const CompressOptions& o);

}  // namespace instgen
