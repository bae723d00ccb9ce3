#pragma once
// The canonical files as the home platform writes them (CR LF line ends): their sizes and
// SHA-256 sums, to check a download or a disk against without regenerating anything.

#include <cstdint>
#include <instgen/export.hpp>
#include <instgen/names.hpp>
#include <span>
#include <string_view>

namespace instgen {

struct CanonicalFile {
  std::string_view name;  // "I_3000_1.txt"
  std::uint64_t bytes;
  std::string_view sha256;  // 64 lower-case hex digits
};

// Every file of the canonical set (canonical_file_count of them, instgen/type.hpp), by type
// as instgen/types.def lists them, then N, then instance.
INSTGEN_API std::span<const CanonicalFile> canonical_files();

// The entry of the text `name` stands for (its compression aside), or null when that is not
// a canonical file.
INSTGEN_API const CanonicalFile* canonical_file(const InstanceName& name);

}  // namespace instgen
