#pragma once
// `instgen generate`: writing the files of a selection.

#include <cstdint>

#include "tools/output_options.hpp"
#include "tools/selection.hpp"

namespace instgen::tool {

struct GenerateOptions {
  Selection selection;
  OutputOptions output;
  unsigned jobs = 1;
  bool progress = false;  // draw on stderr (the caller checks that it is a terminal)
};

// Writes every file of the selection, several at once, each as soon as its turn comes (the
// selection is walked, never held); returns the number written. Throws IoError on the first
// failure (files finished before it stay; the one failing leaves nothing under its name
// unless appending) and UsageError for a selection that cannot go to standard output.
std::uint64_t generate_files(const GenerateOptions& o);

}  // namespace instgen::tool
