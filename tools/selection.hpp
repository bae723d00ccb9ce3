#pragma once
// Which instance files a command works on, and the lists the command line gives them in:
// "3000,5000", "1-3,7" (types are names the parser maps itself).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <instgen/names.hpp>
#include <instgen/type.hpp>

#include "generator/format.hpp"
#include "generator/run.hpp"

namespace instgen::tool {

// A malformed option value; what() says which value and why, without the option's name.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Highest instance number accepted: far past the canonical ten, low enough that every
// position in the stream stays a 64-bit count.
inline constexpr int max_instance = 1000000;

// Each N in [min_n, max_n].
std::vector<int> parse_sizes(std::string_view list);
// Numbers and ranges a-b, each in [1, max_instance]; sorted, without repeats.
std::vector<int> parse_instances(std::string_view list);
std::uint32_t parse_seed(std::string_view s);

// Every type, N and instance number of the lists; by default the canonical set.
struct Selection {
  std::vector<Type> types{std::begin(all_types), std::end(all_types)};
  std::vector<int> sizes{std::begin(canonical_sizes), std::end(canonical_sizes)};
  std::vector<int> instances = canonical_instance_numbers();
  std::optional<std::uint32_t> seed;  // N when unset
  Eol eol = Eol::crlf;

  std::uint32_t seed_for(int N) const { return seed ? *seed : static_cast<std::uint32_t>(N); }
  static std::vector<int> canonical_instance_numbers();
};

// The files of a selection, by type, then N, then instance.
std::vector<InstanceName> files_of(const Selection& s, Compression c);

// The text of every (type, N) of a selection, each made once and shared by its instances.
class SelectionTexts {
 public:
  explicit SelectionTexts(const Selection& s);
  const SeriesText& at(Type t, int N) const { return *texts_.at(std::pair(t, N)); }

 private:
  std::map<std::pair<Type, int>, std::unique_ptr<SeriesText>> texts_;
};

}  // namespace instgen::tool
