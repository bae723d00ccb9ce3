/*
 * Escapes the text byte by byte after clipping it, so max counts source bytes, not the characters
 * they become.
 */
#include "lib/quote.hpp"

namespace instgen {

std::string quoted(std::string_view s, std::size_t max) {
  const bool clipped = s.size() > max;
  if (clipped) s = s.substr(0, max);
  std::string out = "\"";
  for (char c : s) {
    // Unsigned, so that byte 0xE9 gives the table indexes 14 and 9, written \xe9, and no negative
    // ones.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7F) {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  out += clipped ? "...\"" : "\"";
  return out;
}

}  // namespace instgen
