#pragma once
// How a load spreads its work, for the library's own callers and the tests that compare one
// spread against another.

#include <cstddef>
#include <instgen/source.hpp>
#include <string>

namespace instgen {

// threads = 0 reads every line on the calling thread; otherwise a reading (and decompressing)
// thread cuts the text into chunks of whole lines and `threads` workers parse the pair lines
// of several chunks at once. Both give the same instance and the same errors.
struct LoadTuning {
  unsigned threads = 0;
  std::size_t chunk = 1 << 20;  // bytes per chunk
};
LoadTuning default_load_tuning();

Instance load(ByteSource& src, const std::string& path, const LoadTuning& tuning);

}  // namespace instgen
