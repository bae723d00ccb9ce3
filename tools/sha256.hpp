#pragma once
// SHA-256 (FIPS 180-4) of a stream of bytes, as a sink the instance writer can feed, so that
// `instgen list --sha256` can give the sum of a file that was never written.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sink.hpp"

namespace instgen::tool {

// The portable code, on every platform: the reference the library's code is checked against.
class PortableSha256 : public Sink {
 public:
  void write(const char* data, std::size_t n) override;
  // The sum of everything written, as 64 lower-case hex digits; ends the stream.
  std::string hex();

 private:
  void block(const unsigned char* p);

  std::array<std::uint32_t, 8> h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  unsigned char buf_[64];
  std::size_t used_ = 0;      // bytes waiting in buf_
  std::uint64_t length_ = 0;  // bytes written in all
};

// The sum through libcrypto where the build found it (its code uses the CPU's SHA
// instructions, several times faster than the portable code), the portable code otherwise.
class Sha256 : public Sink {
 public:
  Sha256();
  ~Sha256() override;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void write(const char* data, std::size_t n) override;
  // The sum of everything written, as 64 lower-case hex digits; ends the stream.
  std::string hex();

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
};

}  // namespace instgen::tool
