#include "tools/selection.hpp"

#include <algorithm>
#include <charconv>
#include <string>


namespace instgen::tool {

namespace {

std::vector<std::string_view> split(std::string_view list) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto comma = list.find(',');
    parts.push_back(list.substr(0, comma));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return parts;
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// A decimal number in [lo, hi]; `what` names it in the message.
std::uint64_t number(std::string_view s, std::uint64_t lo, std::uint64_t hi, const char* what) {
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  const bool digits = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || end != s.data() + s.size())
    throw UsageError(quoted(s) + (what[0] == 'i' ? " is not an " : " is not a ") + what);
  if (ec == std::errc::result_out_of_range || v < lo || v > hi)
    throw UsageError(std::string(what) + " " + std::string(s) + " is out of range " + std::to_string(lo) + ".." +
                     std::to_string(hi));
  return v;
}

}  // namespace

std::vector<int> parse_sizes(std::string_view list) {
  std::vector<int> out;
  for (std::string_view p : split(list)) {
    const int n = static_cast<int>(number(p, min_n, max_n, "number of items"));
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  }
  return out;
}

std::vector<int> parse_instances(std::string_view list) {
  std::vector<int> out;
  for (std::string_view p : split(list)) {
    const auto dash = p.find('-');
    const int a = static_cast<int>(number(p.substr(0, dash), 1, max_instance, "instance number"));
    int b = a;
    if (dash != std::string_view::npos) {
      b = static_cast<int>(number(p.substr(dash + 1), 1, max_instance, "instance number"));
      if (b < a) throw UsageError("range " + quoted(p) + " runs backwards");
    }
    for (int tt = a; tt <= b; ++tt) out.push_back(tt);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::uint32_t parse_seed(std::string_view s) {
  return static_cast<std::uint32_t>(number(s, 0, 0xFFFFFFFFu, "seed"));
}

std::vector<int> Selection::canonical_instance_numbers() {
  std::vector<int> tt(canonical_instances);
  for (int i = 0; i < canonical_instances; ++i) tt[static_cast<std::size_t>(i)] = i + 1;
  return tt;
}

std::vector<InstanceName> files_of(const Selection& s, Compression c) {
  std::vector<InstanceName> names;
  for (Type t : s.types) {
    for (int N : s.sizes) {
      for (int tt : s.instances) names.push_back({t, N, tt, s.seed_for(N), c});
    }
  }
  return names;
}

SelectionTexts::SelectionTexts(const Selection& s) {
  for (Type t : s.types) {
    for (int N : s.sizes) texts_.emplace(std::pair(t, N), std::make_unique<SeriesText>(t, N, s.seed_for(N), s.eol));
  }
}

}  // namespace instgen::tool
