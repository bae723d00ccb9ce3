#pragma once
// `instgen list`: the files of a selection with their exact sizes.

#include <cstdint>
#include <cstdio>
#include <vector>

#include <instgen/names.hpp>

#include "tools/selection.hpp"

namespace instgen::tool {

struct Listed {
  InstanceName name;
  std::uint64_t lines;
  std::uint64_t bytes;  // of the text, before any compression
};
std::vector<Listed> list_files(const Selection& s, unsigned jobs);

// The listing as the tool prints it: a header, one row per file and a total.
void print_listing(std::FILE* out, const std::vector<Listed>& rows);

}  // namespace instgen::tool
