#pragma once
// Names of instance files: "I_3000_1.txt" for the canonical stream (seed = N), with the seed
// added for any other stream ("I_3000_1_s42.txt") so that the two are never confused, and
// ".zst" or ".gz" after a compressed file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <instgen/type.hpp>

namespace instgen {

enum class Compression { none, zst, gz };

// Each compression by its name on the command line and the suffix its files carry, with the
// library that does it and the levels it takes.
struct CompressionName {
  Compression method;
  std::string_view name;
  std::string_view suffix;
  std::string_view codec;  // "zstd", "gzip"
  int min_level, max_level, default_level;
};
inline constexpr CompressionName compressions[] = {{Compression::none, "none", "", "", 0, 0, 0},
                                                   {Compression::zst, "zst", ".zst", "zstd", 1, 19, 3},
                                                   {Compression::gz, "gz", ".gz", "gzip", 1, 9, 6}};

constexpr const CompressionName& compression_name(Compression c) {
  for (const CompressionName& n : compressions) {
    if (n.method == c) return n;
  }
  return compressions[0];
}

// Highest instance number the command generates, lists or verifies: far past the canonical
// ten, low enough that every position in the stream stays a 64-bit count.
inline constexpr int max_instance = 1000000;

struct InstanceName {
  Type type;
  int N;
  int tt;
  std::uint32_t seed;
  Compression compression = Compression::none;
  friend bool operator==(const InstanceName&, const InstanceName&) = default;
};

std::string instance_file_name(const InstanceName& name);

// Reads the last path component as an instance name; nothing when it is not one. N and tt
// are accepted in [1, 10^9), the seed as any 32-bit value.
std::optional<InstanceName> parse_instance_name(std::string_view path);

}  // namespace instgen
