#pragma once
// Reading an instance from any byte source; load(path) opens the file and calls this.

#include <cstddef>
#include <string>

#include <instgen/instance.hpp>
#include "lib/source.hpp"

namespace instgen {

// How a load spreads its work. threads = 0 reads every line on the calling thread; otherwise
// a reading (and decompressing) thread cuts the text into chunks of whole lines and `threads`
// workers parse the pair lines of several chunks at once. Both give the same instance and the
// same errors.
struct LoadTuning {
  unsigned threads = 0;
  std::size_t chunk = 1 << 20;  // bytes per chunk
};
LoadTuning default_load_tuning();

// Reads the instance `src` holds. `path` names the input in errors and, when it is an
// instance name, gives the N the header must agree with. Throws LoadError.
Instance load(ByteSource& src, const std::string& path);
Instance load(ByteSource& src, const std::string& path, const LoadTuning& tuning);

}  // namespace instgen
