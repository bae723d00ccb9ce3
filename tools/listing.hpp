#pragma once
// `instgen list`: the files of a selection with their exact sizes.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <instgen/names.hpp>

#include "tools/options.hpp"
#include "tools/selection.hpp"

namespace instgen::tool {

struct Listed {
  InstanceName name;
  std::uint64_t lines;
  std::uint64_t bytes;  // of the text, before any compression
};
// Calls row() with every file of the selection, in order, as soon as it and all before it
// are measured (on up to `jobs` threads). Only a bounded window of rows is held, so a
// selection of any size lists in the same memory. An exception from row() stops the listing
// and is rethrown.
void list_files(const Selection& s, unsigned jobs, const std::function<void(const Listed&)>& row);

// The listing as the tool prints it: a header, one row per file as it comes, and a total; or
// as JSON, an object per file (file, type, N, instance, lines, bytes).
void print_listing(std::FILE* out, const Selection& s, unsigned jobs,
                   ReportFormat format = ReportFormat::text);

}  // namespace instgen::tool
