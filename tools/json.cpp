#include "tools/json.hpp"

#include <cstdio>

namespace instgen::tool {

std::string json_string(std::string_view s) {
  std::string q = "\"";
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      q += '\\';
      q += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      q += buf;
    } else {
      q += c;
    }
  }
  return q + "\"";
}

JsonObject& JsonObject::add_number(std::string_view key, std::string_view digits) {
  if (text_.size() > 1) text_ += ", ";
  ((text_ += json_string(key)) += ": ") += digits;
  return *this;
}

JsonObject& JsonObject::add(std::string_view key, std::string_view text) {
  return add_number(key, json_string(text));
}

JsonObject& JsonObject::add(std::string_view key, std::uint64_t n) {
  return add_number(key, std::to_string(n));
}

}  // namespace instgen::tool
