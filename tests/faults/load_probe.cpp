// Loads a file as a solver would and says what the load cost the process: on stdout the bytes
// it read (rchar of /proc/self/io) and its peak resident memory in KiB (VmHWM of
// /proc/self/status); on stderr "loaded N", or the load's error. Exit 0 when it loaded, 1 when
// it was refused. For the fault table: a hostile file must cost little.
//
// Usage: load_probe FILE

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <instgen/instance.hpp>

namespace {

// The number after `key` in a /proc file of lines "key value", or -1.
long long proc_field(const char* file, const char* key) {
  std::FILE* f = std::fopen(file, "r");
  if (f == nullptr) return -1;
  char line[256];
  long long v = -1;
  const std::size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, key, n) == 0) {
      v = std::atoll(line + n);
      break;
    }
  }
  std::fclose(f);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: load_probe FILE\n");
    return 2;
  }
  int rc = 0;
  try {
    const instgen::Instance inst = instgen::load(argv[1]);
    std::fprintf(stderr, "loaded %d\n", inst.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 1;
  }
  std::printf("%lld %lld\n", proc_field("/proc/self/io", "rchar:"), proc_field("/proc/self/status", "VmHWM:"));
  return rc;
}
