#pragma once
// `instgen generate`: writing the files of a selection.

#include <cstdint>
#include <optional>
#include <string>

#include <instgen/names.hpp>

#include "tools/selection.hpp"

namespace instgen::tool {

struct GenerateOptions {
  Selection selection;
  std::string out = ".";  // a directory, or "-" for standard output
  bool append = false;
  Compression compression = Compression::none;
  std::optional<int> level;
  unsigned jobs = 1;
  bool progress = false;  // draw on stderr (the caller checks that it is a terminal)
  bool wait = true;       // for a file another run is writing; else fail at once
  bool sync = false;      // every file and its name durable before the run succeeds
};

// Writes every file of the selection, several at once, each as soon as its turn comes (the
// selection is walked, never held); returns the number written. Throws IoError on the first
// failure (files finished before it stay; the one failing leaves nothing under its name
// unless appending) and UsageError for a selection that cannot go to standard output.
std::uint64_t generate_files(const GenerateOptions& o);

}  // namespace instgen::tool
