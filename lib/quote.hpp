#pragma once
// File bytes shown in a message.

#include <cstddef>
#include <string>
#include <string_view>

namespace instgen {

// `bytes` in double quotes, cut to `max` bytes (then "..." before the closing quote), with
// CR, LF, quotes, backslashes and every other control or non-ASCII byte escaped, so that a
// message stays one printable line whatever the file holds.
std::string quoted(std::string_view bytes, std::size_t max);

}  // namespace instgen
