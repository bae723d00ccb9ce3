#pragma once
// `instgen list --sha256`: the SHA-256 sum of every file of a selection, in the form
// `sha256sum -c` reads ("SUM  NAME"). A canonical file's sum comes from the library's table;
// any other is computed from the text as it is generated, without writing it.

#include <cstdio>

#include "tools/options.hpp"
#include "tools/selection.hpp"

namespace instgen::tool {

// As JSON: an object per file (file, sha256).
void print_checksums(std::FILE* out, const Selection& s, unsigned jobs,
                     ReportFormat format = ReportFormat::text);

}  // namespace instgen::tool
