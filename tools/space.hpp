#pragma once
// Room for a run: the bytes its files will take, compared before anything is written with the
// free space where they go, so that a run that cannot fit is refused at once instead of
// failing with "No space left on device" hours in.

#include <cstdint>
#include <instgen/canonical.hpp>
#include <instgen/names.hpp>
#include <string>

#include <instgen/text.hpp>
#include "tools/selection.hpp"

namespace instgen::tool {

// The canonical file whose text this is, if any: the table holds the home platform's files,
// which end their lines in CR LF.
const CanonicalFile* canonical_text(const InstanceName& n, Eol eol);

// The bytes of an instance's text: exact for a canonical file (the library's table), for any
// other a lower bound found without drawing (every value as narrow as a field can be).
std::uint64_t text_size_at_least(const InstanceName& n, Eol eol);

// The exact bytes of `text`, the text of n with line end eol: the table's for a canonical
// file, otherwise found by drawing the instance without formatting it (half what writing it
// costs).
std::uint64_t exact_text_size(const InstanceName& n, Eol eol, const InstanceText& text);

// Throws IoError naming `dir` when the uncompressed files of `s` cannot fit in the space free
// there, `at_once` of them being written at the same time; appended ones add to what is
// there. A replaced file frees what it takes on the disk (its blocks, not its size), but only
// once its replacement is complete: until then both are there, for each file in flight. When
// they cannot fit because the folder takes no new files at all (a read-only file system), the
// IoError gives the system's reason instead.
void check_free_space(const std::string& dir, const Selection& s, bool append, unsigned at_once);

// "14.0 GB": bytes in decimal gigabytes (MB below one, kB below that), as df -H shows them.
std::string decimal_size(std::uint64_t bytes);

}  // namespace instgen::tool
