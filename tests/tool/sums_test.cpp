// The command's own checksum and size arithmetic: SHA-256 against the published test vectors,
// and the size bound of the free-space check against the sizes the generator really writes.
#include <gtest/gtest.h>

#include <instgen/canonical.hpp>
#include <instgen/text.hpp>

#include "generator/run.hpp"
#include "tools/sha256.hpp"
#include "tools/space.hpp"

namespace instgen::tool {
namespace {

template <class Hash>
std::string sha256(const std::string& s, std::size_t piece) {
  Hash h;
  for (std::size_t i = 0; i < s.size(); i += piece)
    h.write(s.data() + i, std::min(piece, s.size() - i));
  return h.hex();
}

// The command's hash (libcrypto's where the build has it) and the portable code, each against
// the same vectors.
template <class Hash>
class Sha256Vectors : public ::testing::Test {};
using Hashes = ::testing::Types<Sha256, PortableSha256>;
TYPED_TEST_SUITE(Sha256Vectors, Hashes);

TYPED_TEST(Sha256Vectors, PublishedVectorsInAnyPieces) {
  const std::pair<std::string, const char*> vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
       "opqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [text, sum] : vectors) {
    for (std::size_t piece : {1, 3, 55, 56, 63, 64, 65, 1000, 1 << 20}) {
      if (piece > text.size() && piece != 1 << 20) continue;
      EXPECT_EQ(sha256<TypeParam>(text, piece), sum)
          << text.size() << " bytes in pieces of " << piece;
    }
  }
}

// Every length across the padding boundaries, and an instance's text, give the same sum from
// both (where the build has libcrypto; otherwise both are the portable code).
TEST(Sha256, LibcryptoAndPortableCodeAgree) {
  std::string s;
  for (std::size_t n = 0; n <= 200; ++n) {
    EXPECT_EQ(sha256<Sha256>(s, 1), sha256<PortableSha256>(s, n == 0 ? 1 : n)) << n;
    s += static_cast<char>('a' + n * 7 % 26);
  }
  StringSink text;
  write_text(SeriesText(Type::II, 300, 300).text(1), text, 0);
  EXPECT_EQ(sha256<Sha256>(text.text, 4096), sha256<PortableSha256>(text.text, 1000));
}

TEST(FreeSpace, SizeBoundHoldsAndIsExactForTheCanonicalFiles) {
  for (Type t : all_types) {
    for (int N : {2, 3, 9, 10, 11, 99, 100, 101, 1000}) {
      for (Eol eol : {Eol::crlf, Eol::lf}) {
        const SeriesText g(t, N, static_cast<std::uint32_t>(N), eol);
        const InstanceName name{t, N, 1, static_cast<std::uint32_t>(N)};
        const std::uint64_t real = g.text(1).size(), bound = text_size_at_least(name, eol);
        EXPECT_LE(bound, real) << type_tag(t) << " " << N;
        // Every field at least five characters wide, and nearly all exactly so.
        EXPECT_GE(bound, real - real / 25) << type_tag(t) << " " << N;
      }
    }
  }
  for (const CanonicalFile& f : canonical_files()) {
    const auto name = parse_instance_name(f.name);
    ASSERT_TRUE(name);
    EXPECT_EQ(text_size_at_least(*name, Eol::crlf), f.bytes);
  }
  // The table stands for CR LF files only.
  const InstanceName lf{Type::I, 3000, 1, 3000};
  EXPECT_LT(text_size_at_least(lf, Eol::lf), canonical_files()[0].bytes);
  EXPECT_EQ(decimal_size(13983555232), "14.0 GB");
  EXPECT_EQ(decimal_size(91190442), "91.2 MB");
  // Below a MB, a need is never shown as nothing.
  EXPECT_EQ(decimal_size(43210), "44 kB");
  EXPECT_EQ(decimal_size(1001), "2 kB");
  EXPECT_EQ(decimal_size(999), "999 bytes");
}

}  // namespace
}  // namespace instgen::tool
