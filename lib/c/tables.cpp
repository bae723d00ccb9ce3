// The C interface's tables and names: the version, the limits, the types, the canonical list,
// and instance file names both ways.
#include <cstring>
#include <instgen/canonical.hpp>
#include <instgen/codecs.hpp>
#include <instgen/version.hpp>
#include <iterator>
#include <string>

#include "boundary.hpp"

using namespace instgen;
using namespace instgen::c_api;

namespace {

// A static NUL-terminated string from one of the library's tables, whose views are made
// from string literals.
const char* literal(std::string_view s) { return s.data(); }

// The range parse_instance_name() reads N and the instance number in, so that every name it
// reads can be made again.
constexpr int max_name_number = 999999999;

}  // namespace

extern "C" {

const char* instgen_version(void) { return INSTGEN_VERSION_STRING; }

instgen_status instgen_limits(int* min, int* max, int* instances) {
  return guarded([&] {
    *needed(min, "min_n") = min_n;
    *needed(max, "max_n") = max_n;
    *needed(instances, "max_instance") = max_instance;
  });
}

size_t instgen_type_count(void) { return std::size(all_types); }

const char* instgen_type_tag(size_t index) {
  return index < std::size(all_types) ? literal(type_tag(all_types[index])) : nullptr;
}

size_t instgen_canonical_count(void) { return canonical_files().size(); }

instgen_status instgen_canonical_file(size_t index, const char** name, uint64_t* bytes,
                                      const char** sha256) {
  return guarded([&] {
    needed(name, "name");
    needed(bytes, "bytes");
    needed(sha256, "sha256");
    const auto files = canonical_files();
    if (index >= files.size())
      refuse(INSTGEN_E_INVALID, "canonical file " + std::to_string(index) + " is past the last (" +
                                    std::to_string(files.size()) + " files)");
    *name = literal(files[index].name);
    *bytes = files[index].bytes;
    *sha256 = literal(files[index].sha256);
  });
}

instgen_status instgen_file_name(const char* type, int n, int instance, uint32_t seed,
                                 const char* codec, char* buf, size_t size, size_t* needed_size) {
  return guarded([&] {
    const Type t = type_arg(type);
    const Compression c = codec_arg(codec);
    if (n < 1 || n > max_name_number || instance < 1 || instance > max_name_number)
      refuse(INSTGEN_E_INVALID, "a name holds N and instance in 1.." +
                                    std::to_string(max_name_number) + ", not " + std::to_string(n) +
                                    " and " + std::to_string(instance));
    if (buf == nullptr && size != 0) refuse(INSTGEN_E_INVALID, "buf is NULL");
    const std::string name = instance_file_name({t, n, instance, seed, c});
    if (needed_size != nullptr) *needed_size = name.size();
    if (size <= name.size())
      refuse(INSTGEN_E_INVALID, "the name takes " + std::to_string(name.size() + 1) +
                                    " bytes, the buffer holds " + std::to_string(size));
    std::memcpy(buf, name.c_str(), name.size() + 1);
  });
}

instgen_status instgen_parse_name(const char* path, const char** type, int* n, int* instance,
                                  uint32_t* seed, const char** codec) {
  return guarded([&] {
    const std::optional<InstanceName> name = parse_instance_name(needed(path, "path"));
    if (!name)
      throw Refused{INSTGEN_E_INVALID, std::string(path) + ": " + std::string(not_an_instance_name),
                    path, 0, std::string(not_an_instance_name)};
    if (type != nullptr) *type = literal(type_tag(name->type));
    if (n != nullptr) *n = name->N;
    if (instance != nullptr) *instance = name->tt;
    if (seed != nullptr) *seed = name->seed;
    if (codec != nullptr) *codec = literal(short_name(instgen::codec(name->compression)));
  });
}

}  // extern "C"
