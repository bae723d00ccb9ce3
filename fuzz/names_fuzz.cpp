// libFuzzer target for the file-name parser verify uses to tell an instance from a name.
// A name that parses must print back to a name that parses to the same instance.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <instgen/names.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace instgen;
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto name = parse_instance_name(path);
  if (!name) return 0;
  if (name->N < 1 || name->tt < 1) std::abort();
  const auto again = parse_instance_name(instance_file_name(*name));
  if (!again || !(*again == *name)) std::abort();
  return 0;
}
