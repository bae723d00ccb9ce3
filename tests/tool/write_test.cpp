// Writing an instance held in memory: the bytes the generator writes for the same values,
// whatever the values' origin, and nothing left behind when it fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <instgen/instgen.hpp>
#include <limits>
#include <system_error>

#include "generator/format.hpp"
#include "helpers.hpp"

namespace instgen {
namespace {

// Joins the pieces in the order the callback gets them. Appending copies each one, so the result
// does not depend on a view after its call returns.
std::string written(const Instance& inst, Type type, Eol eol = Eol::crlf,
                    Compression c = Compression::none) {
  std::string out;
  write_instance(
      inst, type, [&](std::string_view s) { out.append(s); }, eol, c);
  return out;
}

struct Case {
  Type type;
  int N, tt;
  std::uint32_t seed;
};
// Every type, the smallest N, item numbers that change their width (9 -> 10, 99 -> 100, with
// rows long enough for several pieces of pair text), other streams.
const Case cases[] = {{Type::I, 2, 1, 2},    {Type::II, 11, 3, 11},        {Type::III, 101, 2, 7},
                      {Type::IV, 40, 9, 40}, {Type::I, 230, 4, 230},       {Type::II, 157, 1, 4242},
                      {Type::III, 2, 5, 0},  {Type::IV, 3, 2, 0xFFFFFFFFu}};

TEST(WriteInstance, GivesTheGeneratorsBytesForFileAndExactValues) {
  for (const Case& c : cases) {
    for (Eol eol : {Eol::crlf, Eol::lf}) {
      const std::string want = test::instance_text(c.type, c.N, c.tt, c.seed, eol);
      // Both kinds of values are held to the same text: exact values must round to the digits that
      // the file values give.
      for (Values v : {Values::file, Values::exact}) {
        SCOPED_TRACE(std::string(type_tag(c.type)) + " N=" + std::to_string(c.N) +
                     (v == Values::file ? " file" : " exact") + (eol == Eol::lf ? " lf" : " crlf"));
        EXPECT_EQ(written(generate(c.type, c.N, c.tt, c.seed, v), c.type, eol), want);
      }
    }
  }
}

TEST(WriteInstance, ALoadedCanonicalSizeFileIsWrittenBackAsItWas) {
  test::TempDir dir;
  for (Type t : all_types) {
    const std::string text = test::instance_text(t, 3000, 1);
    const auto path = dir / instance_file_name({t, 3000, 1, 3000});
    test::write_file(path, text);
    // Compared as a bool, so that a failure does not print two texts of about 4.5 million lines
    // each.
    EXPECT_TRUE(written(load(path.string()), t) == text) << type_tag(t);
    std::filesystem::remove(path);
  }
}

TEST(WriteInstance, ValuesFromArraysKeepTheirSignAndTakeTheRoomTheyNeed) {
  // The pairs come row by row: (1,2), (1,3), (2,3). Fields are padded to five characters, as in "
  // 0.00", and longer ones widen the line: 12345.678 becomes 12345.68, eight characters.
  const Instance inst({1.0, -0.0, 12345.678}, {-0.0, 0.0, -10.0});
  EXPECT_EQ(written(inst, Type::II, Eol::lf),
            "3\n1   1.00\n2  -0.00\n3  12345.68\n1   2   -0.00\n1   3    0.00\n2   3   -10.00\n");
  EXPECT_EQ(written(inst, Type::I, Eol::lf).substr(0, 12), "3\n1    1.00\n");
}

// The writer's cache of fields against legacy_field() value by value: many distinct values
// (more than its slots), repeats, and fields too long for a slot.
TEST(WriteInstance, EveryFieldIsLegacyFieldOfItsValue) {
  const int N = 400;
  std::vector<double> w, d;
  // An xorshift generator with a fixed start, so every run tests the same values. The state must
  // not be zero, or it would stay zero.
  std::uint64_t x = 88172645463325252ull;
  const auto next = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  // Weights have three decimals, 0.000 to 999.999, so writing two decimals has to round.
  for (int i = 0; i < N; ++i) w.push_back(static_cast<double>(next() % 1000000) / 1000.0);
  for (std::uint64_t k = 0; k < pair_count(N); ++k) {
    const std::uint64_t r = next();
    switch (r % 4) {
      case 0:
        // r >> 11 leaves 53 bits, which a double holds exactly; ldexp then scales them down by as
        // much as 2^-48, giving magnitudes from huge to tiny.
        d.push_back(std::ldexp(static_cast<double>(r >> 11), -static_cast<int>(r % 50)) *
                    ((r >> 7) & 1 ? -1 : 1));
        break;
      case 1:
        // Hundredths from -10.00 to 10.00: only 2001 possible values, so they repeat often.
        d.push_back(static_cast<double>(static_cast<int>(r % 2001) - 1000) / 100.0);
        break;
      case 2:
        // Long fields: -1e15 is written as -1000000000000000.00, 20 characters.
        d.push_back(k % 2 ? 123456789012.345 : -1e15);
        break;
      default:
        // The two zeros compare equal but are written differently, so a cache that matched values
        // with == would mix them up.
        d.push_back((r >> 5) & 1 ? -0.0 : 0.0);
        break;
    }
  }
  const Instance inst(w, d);
  std::string want = std::to_string(N) + "\n";
  for (int i = 0; i < N; ++i)
    want += std::to_string(i + 1) + "   " + legacy_field(w[static_cast<std::size_t>(i)]) + "\n";
  // The upper triangle row by row, i < j, with numbers written from 1.
  for (int i = 0; i < N; ++i) {
    for (int j = i + 1; j < N; ++j)
      want += std::to_string(i + 1) + "   " + std::to_string(j + 1) + "   " +
              legacy_field(inst.pair(i, j)) + "\n";
  }
  EXPECT_TRUE(written(inst, Type::III, Eol::lf) == want);
}

TEST(WriteInstance, CompressedTextReadsBackAsThePlainOne) {
  const Instance inst = generate(Type::I, 120, 2);
  const std::string plain = written(inst, Type::I);
  for (Compression c : {Compression::zst, Compression::gz}) {
    const std::string packed = written(inst, Type::I, Eol::crlf, c);
    EXPECT_EQ(sniff(packed), c);
    auto src = memory_source(packed);
    // One byte more than the plain text: with an exact fit, surplus output would go unseen, while
    // here it lands in the extra byte and fails the comparison.
    std::string back(plain.size() + 1, '\0');
    std::size_t n = 0;
    while (const std::size_t k = src->read(back.data() + n, back.size() - n)) n += k;
    EXPECT_EQ(back.substr(0, n), plain) << codec(c).name;
  }
}

TEST(WriteInstance, RefusesValuesNoFieldHoldsBeforeWritingAnything) {
  test::TempDir dir;
  // The last value is -2^64: finite, yet refused like the other two.
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), -18446744073709551616.0};
  for (double x : bad) {
    const auto path = dir / "bad.txt";
    EXPECT_THROW(write_instance(Instance({1, 2}, {x}), Type::I, path.string()),
                 std::invalid_argument)
        << x;
    EXPECT_THROW(write_instance(Instance({x, 2}, {1}), Type::I, path.string()),
                 std::invalid_argument)
        << x;
    // The values must be checked before the file is opened, or a refused write would leave an
    // empty file.
    EXPECT_FALSE(std::filesystem::exists(path));
    bool called = false;
    EXPECT_THROW(
        write_instance(Instance({1, 2}, {x}), Type::I, [&](std::string_view) { called = true; }),
        std::invalid_argument);
    EXPECT_FALSE(called);
  }
  // One item has no pairs; the smallest instance that can be written has two.
  EXPECT_THROW(written(Instance({1}, {}), Type::I), std::invalid_argument);
}

TEST(WriteInstance, ToAPathReplacesTheFileAndNamesItInErrors) {
  test::TempDir dir;
  const auto path = dir / "x.txt";
  // Far longer than the new text of 30 items, so any old bytes left after it would show.
  test::write_file(path, std::string(100000, 'x'));
  const Instance inst = generate(Type::III, 30, 1);
  write_instance(inst, Type::III, path.string(), Eol::lf);
  EXPECT_EQ(test::read_file(path), test::instance_text(Type::III, 30, 1, Eol::lf));
  const auto missing = dir / "no" / "x.txt";
  try {
    write_instance(inst, Type::III, missing.string());
    // FAIL() returns from the test and throws nothing, so the handler below does not catch it.
    FAIL() << "wrote into a missing folder";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
    // rfind with position 0 can match only at the start, so the message must begin with the path.
    EXPECT_EQ(std::string(e.what()).rfind(missing.string() + ": ", 0), 0u) << e.what();
  }
}

// A consumer's failure stops the write and reaches the caller as it was thrown.
TEST(WriteInstance, AFailingConsumerStopsTheWrite) {
  // Large enough that the text comes in at least two pieces; with a single one the consumer would
  // never throw.
  const Instance inst = generate(Type::I, 300, 1);
  int calls = 0;
  EXPECT_THROW(write_instance(inst, Type::I,
                              [&](std::string_view) {
                                if (++calls == 2) throw std::runtime_error("full");
                              }),
               std::runtime_error);
  // Exactly two calls: nothing more is handed over after the exception, not even a last piece.
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace instgen
