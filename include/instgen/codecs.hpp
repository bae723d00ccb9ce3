#pragma once
// Advanced: the codecs by name, for programs that write instance files their own way (the
// instgen command, the Python module): each codec's names and levels, whether this build has
// it, a sink that compresses with it, and which codec's content a file begins with.

#include <cstddef>
#include <cstdint>
#include <instgen/export.hpp>
#include <instgen/names.hpp>
#include <instgen/sink.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace instgen {

// A codec's range of levels and the one it takes when given none.
struct Levels {
  int min, max, default_level;
};

// What a user may know of a codec: plain text (the codec that changes nothing) or a
// compressed format.
struct Codec {
  Compression method;
  std::string_view name;         // the format's own name: "none", "zstd", "gzip"
  std::string_view suffix;       // what its files' names end with: "", ".zst", ".gz"
  std::optional<Levels> levels;  // nothing for a codec without levels
};

// A codec's short name, which the command's --compress and Python's compress= take: its
// files' suffix without the dot ("zst", "gz"), and "none" for plain text.
constexpr std::string_view short_name(const Codec& c) {
  return c.suffix.empty() ? c.name : c.suffix.substr(1);
}

// Every codec, in the order of Compression, whether this build has it or not.
INSTGEN_API std::span<const Codec> codecs();
INSTGEN_API const Codec& codec(Compression c);

// Whether this build has the codec (zstd is optional, for platforms without a build of it).
INSTGEN_API bool compression_available(Compression c);

struct CompressOptions {
  Compression method = Compression::none;
  std::optional<int> level;  // nothing: the codec's default level
  unsigned threads = 0;      // 0: compress on the writing thread
  std::uint64_t size = 0;    // bytes to come, when known (0: unknown), for codecs that record it
};

// A sink that compresses into `out` and finishes it in its own finish(): zstd on the zstd
// library's own worker threads, gzip in independent blocks compressed in parallel. For
// Compression::none, a sink that passes the bytes through. Throws std::invalid_argument for a
// level outside the codec's range (or any level for a codec without levels), and
// std::runtime_error when this build lacks the codec.
INSTGEN_API std::unique_ptr<Sink> compressor(Sink& out, const CompressOptions& o);

// The codec whose content `head`, the first bytes of a file, begins with: by the codec's
// magic bytes, the longest that match, or Compression::none when no codec's match (plain
// text, or anything else). It tells codecs this build lacks as well. Bytes as many as
// sniff_size() are always enough to tell.
INSTGEN_API Compression sniff(std::string_view head);
INSTGEN_API std::size_t sniff_size();

}  // namespace instgen
