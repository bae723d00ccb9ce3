#pragma once
// Names of instance files: "I_3000_1.txt" for the canonical stream (seed = N), with the seed
// added for any other stream ("I_3000_1_s42.txt") so that the two are never confused, and the
// codec's suffix (".zst", ".gz") after a compressed file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <instgen/export.hpp>
#include <instgen/type.hpp>

namespace instgen {

// How a file's content is stored: plain text or a codec's compressed stream. The codecs,
// their names, suffixes and levels are listed in <instgen/codecs.hpp> (codecs()).
enum class Compression {
#define INSTGEN_CODEC(id) id,
#include <instgen/codecs.def>
#undef INSTGEN_CODEC
};

// Line ends: CR LF, as the home platform writes every line, or LF where a user asks for it.
enum class Eol { crlf, lf };
inline std::string_view eol_text(Eol e) { return e == Eol::crlf ? "\r\n" : "\n"; }

// Each line end by its name, which the command's --eol and Python's eol= take.
struct EolName {
  Eol eol;
  std::string_view name;
};
inline constexpr EolName eol_names[] = {{Eol::crlf, "crlf"}, {Eol::lf, "lf"}};
constexpr std::string_view eol_name(Eol e) {
  for (const EolName& n : eol_names) {
    if (n.eol == e) return n.name;
  }
  return {};
}


struct InstanceName {
  Type type;
  int N;
  int tt;
  std::uint32_t seed;
  Compression compression = Compression::none;
  friend bool operator==(const InstanceName&, const InstanceName&) = default;
};

INSTGEN_API std::string instance_file_name(const InstanceName& name);

// Reads the last path component as an instance name; nothing when it is not one. N and tt
// are accepted in [1, 10^9), the seed as any 32-bit value.
INSTGEN_API std::optional<InstanceName> parse_instance_name(std::string_view path);

}  // namespace instgen
