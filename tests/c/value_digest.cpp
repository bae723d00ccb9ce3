// value_digest TYPE N INSTANCE: the SHA-256 of the weights and of the pair values of
// generate(TYPE, N, INSTANCE) (seed N, the file's values) as they lie in memory, the one
// figure every binding's arrays are compared with bit for bit.
#include <cstdio>
#include <exception>
#include <instgen/instance.hpp>
#include <span>
#include <string>

#include "tools/sha256.hpp"

namespace {

std::string digest(std::span<const double> values) {
  instgen::tool::Sha256 h;
  h.write(reinterpret_cast<const char*>(values.data()), values.size_bytes());
  return h.hex();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: value_digest TYPE N INSTANCE\n");
    return 2;
  }
  try {
    const auto type = instgen::type_from_tag(argv[1]);
    if (!type) throw std::invalid_argument(std::string("unknown type ") + argv[1]);
    const int n = std::stoi(argv[2]);
    const instgen::Instance inst =
        instgen::generate(*type, n, std::stoi(argv[3]), static_cast<std::uint32_t>(n));
    std::printf("weights %s\npairs %s\n", digest(inst.weights()).c_str(),
                digest(inst.pairs()).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "value_digest: %s\n", e.what());
    return 1;
  }
}
