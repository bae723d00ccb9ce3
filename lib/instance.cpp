#include <instgen/instance.hpp>

namespace instgen {

Instance::Instance(std::vector<double> weights, std::vector<double> pairs)
    : Instance(Store(weights.begin(), weights.end()), Store(pairs.begin(), pairs.end()), 0) {}

Instance::Instance(Store weights, Store pairs, int) : w_(std::move(weights)), d_(std::move(pairs)) {
  if (pair_count(static_cast<int>(w_.size())) != d_.size())
    throw std::invalid_argument("an instance of N items has N(N-1)/2 pair values");
}

LoadError::LoadError(std::string path, std::uint64_t line, const std::string& reason, int system_error)
    : std::runtime_error(path + ": " + (line != 0 ? "line " + std::to_string(line) + ": " : std::string()) +
                         reason),
      path_(std::move(path)),
      line_(line),
      system_error_(system_error) {}

}  // namespace instgen

