#pragma once
// Where a line of an instance file ends.

#include <instgen/text.hpp>
#include <string_view>

namespace instgen {

// `line` without the line end it closes with, if any: its LF and, unless lines end in LF
// alone (where a CR before it belongs to the line), a CR before that.
inline std::string_view without_line_end(std::string_view line, Eol eol = Eol::crlf) {
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
    if (eol == Eol::crlf && line.ends_with('\r')) line.remove_suffix(1);
  }
  return line;
}

}  // namespace instgen
