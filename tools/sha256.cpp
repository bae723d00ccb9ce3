#include "tools/sha256.hpp"

#include <cstring>
#include <stdexcept>

#if INSTGEN_HAVE_LIBCRYPTO
#include <openssl/evp.h>
#endif

namespace instgen::tool {

namespace {

constexpr std::uint32_t k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr char hex_digits[] = "0123456789abcdef";

constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

void PortableSha256::block(const unsigned char* p) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    w[i] = std::uint32_t{p[4 * i]} << 24 | std::uint32_t{p[4 * i + 1]} << 16 |
           std::uint32_t{p[4 * i + 2]} << 8 | std::uint32_t{p[4 * i + 3]};
  }
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6],
                h = h_[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t t1 =
        h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
    const std::uint32_t t2 =
        (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  h_[5] += f;
  h_[6] += g;
  h_[7] += h;
}

void PortableSha256::write(const char* data, std::size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  length_ += n;
  if (used_ > 0) {
    const std::size_t take = std::min(n, sizeof buf_ - used_);
    std::memcpy(buf_ + used_, p, take);
    used_ += take;
    p += take;
    n -= take;
    if (used_ < sizeof buf_) return;
    block(buf_);
    used_ = 0;
  }
  for (; n >= 64; p += 64, n -= 64) block(p);
  std::memcpy(buf_, p, n);
  used_ = n;
}

std::string PortableSha256::hex() {
  // Padding: a one bit, zeros to 56 bytes into a block, then the length in bits.
  const std::uint64_t bits = length_ * 8;
  unsigned char pad[72] = {0x80};
  const std::size_t zeros = (used_ < 56 ? 56 : 120) - used_;
  for (int i = 0; i < 8; ++i)
    pad[zeros + static_cast<std::size_t>(i)] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  write(reinterpret_cast<const char*>(pad), zeros + 8);
  std::string s;
  for (std::uint32_t v : h_) {
    for (int shift = 28; shift >= 0; shift -= 4) s += hex_digits[(v >> shift) & 0xF];
  }
  return s;
}

#if INSTGEN_HAVE_LIBCRYPTO

struct Sha256::Engine {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Engine() { EVP_MD_CTX_free(ctx); }
};

namespace {

[[noreturn]] void libcrypto_failed() { throw std::runtime_error("libcrypto: SHA-256 failed"); }

}  // namespace

Sha256::Sha256() : engine_(std::make_unique<Engine>()) {
  if (engine_->ctx == nullptr || EVP_DigestInit_ex(engine_->ctx, EVP_sha256(), nullptr) != 1)
    libcrypto_failed();
}

void Sha256::write(const char* data, std::size_t n) {
  if (EVP_DigestUpdate(engine_->ctx, data, n) != 1) libcrypto_failed();
}

std::string Sha256::hex() {
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(engine_->ctx, sum, &len) != 1 || len != 32) libcrypto_failed();
  std::string s;
  for (unsigned int i = 0; i < len; ++i) {
    s += hex_digits[sum[i] >> 4];
    s += hex_digits[sum[i] & 0xF];
  }
  return s;
}

#else

struct Sha256::Engine {
  PortableSha256 h;
};

Sha256::Sha256() : engine_(std::make_unique<Engine>()) {}
void Sha256::write(const char* data, std::size_t n) { engine_->h.write(data, n); }
std::string Sha256::hex() { return engine_->h.hex(); }

#endif

Sha256::~Sha256() = default;

}  // namespace instgen::tool
