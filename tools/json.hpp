#pragma once
// The JSON the command writes (`--format json`): an array of flat objects, one a line, written
// as they come, so that a listing of any size streams. Keys are fixed by each subcommand and
// documented in docs/command.md.

#include <cstdint>
#include <string>
#include <string_view>

namespace instgen::tool {

// `s` as a JSON string, quotes included; bytes of 0x80 and above are passed as they are.
std::string json_string(std::string_view s);

// One object, its members in the order added: {"file": "I_3000_1.txt", "N": 3000}.
class JsonObject {
 public:
  JsonObject& add(std::string_view key, std::string_view text);
  JsonObject& add(std::string_view key, const char* text) {
    return add(key, std::string_view(text));
  }
  JsonObject& add(std::string_view key, std::uint64_t n);
  // A number as its digits are already written (a decimal from the stats table).
  JsonObject& add_number(std::string_view key, std::string_view digits);
  std::string text() const { return text_ + '}'; }

 private:
  std::string text_ = "{";
};

// The array around the objects: "[", then "\n  {...}" with commas between them, then "\n]\n".
inline constexpr std::string_view json_head = "[";
inline std::string json_row(const std::string& object, bool first) {
  return (first ? "\n  " : ",\n  ") + object;
}
inline constexpr std::string_view json_tail = "\n]\n";

}  // namespace instgen::tool
