#include <instgen/names.hpp>

#include <instgen/codecs.hpp>

#include <charconv>

#include "platform/os.hpp"
#include "generator/run.hpp"

namespace instgen {

namespace {

constexpr std::string_view txt = ".txt";

bool take_number(std::string_view& s, std::uint64_t limit, std::uint64_t& out) {
  std::size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  // Ten digits, leading zeros included, stay below 10^10, so the 64-bit conversion cannot overflow
  // before the limit is checked.
  if (n == 0 || n > 10) return false;
  std::uint64_t v = 0;
  std::from_chars(s.data(), s.data() + n, v);
  if (v > limit) return false;
  out = v;
  s.remove_prefix(n);
  return true;
}

bool take(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

}  // namespace

std::string instance_file_name(const InstanceName& n) {
  // The programs' name, with any other seed written in before the extension.
  std::string s = file_name(n.type, n.N, n.tt);
  if (n.seed != static_cast<std::uint32_t>(n.N)) {
    s.insert(s.size() - txt.size(), "_s" + std::to_string(n.seed));
  }
  // Added last: the insertion above counts back from the end and needs the extension there.
  s += codec(n.compression).suffix;
  return s;
}

std::optional<InstanceName> parse_instance_name(std::string_view path) {
  path = base_of(path);
  InstanceName n{};
  for (const Codec& c : codecs()) {
    if (!c.suffix.empty() && path.ends_with(c.suffix)) {
      n.compression = c.method;
      path.remove_suffix(c.suffix.size());
      break;
    }
  }
  if (!path.ends_with(txt)) return std::nullopt;
  path.remove_suffix(txt.size());

  const auto us = path.find('_');
  if (us == std::string_view::npos) return std::nullopt;
  const auto type = type_from_tag(path.substr(0, us));
  if (!type) return std::nullopt;
  n.type = *type;
  path.remove_prefix(us + 1);

  constexpr std::uint64_t limit = 999999999;
  std::uint64_t N = 0, tt = 0, seed = 0;
  if (!take_number(path, limit, N) || N == 0 || !take(path, "_") || !take_number(path, limit, tt) ||
      tt == 0)
    return std::nullopt;
  n.N = static_cast<int>(N);
  n.tt = static_cast<int>(tt);
  // Without a seed part the seed is N: TAG_100_5.txt gives 100 and TAG_100_5_s7.txt gives 7.
  // Unlike N and tt, a written seed may be 0.
  n.seed = static_cast<std::uint32_t>(N);
  if (take(path, "_s")) {
    if (!take_number(path, 0xFFFFFFFFu, seed)) return std::nullopt;
    n.seed = static_cast<std::uint32_t>(seed);
  }
  if (!path.empty()) return std::nullopt;
  return n;
}

}  // namespace instgen
