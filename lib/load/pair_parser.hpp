#pragma once
// The pair lines of one chunk, read at once on worker threads: the fast reading of the lines
// as the generator writes them, and the one field-by-field reading every line falls back to.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <mutex>
#include <string_view>
#include <vector>

#include "generator/text.hpp"
#include "lib/load/chunk_reader.hpp"
#include "platform/threads.hpp"
#include "types/types.hpp"

namespace instgen::loading {

// Fields of one line, separated by blanks.
class Fields {
 public:
  explicit Fields(std::string_view s) : s_(s) {}
  void skip_blanks() {
    while (!s_.empty() && (s_.front() == ' ' || s_.front() == '\t')) s_.remove_prefix(1);
  }
  std::string_view field() {
    skip_blanks();
    std::size_t n = 0;
    while (n < s_.size() && s_[n] != ' ' && s_[n] != '\t') ++n;
    const std::string_view f = s_.substr(0, n);
    s_.remove_prefix(n);
    return f;
  }
  bool done() {
    skip_blanks();
    return s_.empty();
  }

 private:
  std::string_view s_;
};

// A whole field as a number without sign, and as a fixed-point value.
bool to_int(std::string_view f, long long& v);
bool to_double(std::string_view f, double& v);

// A pair line read field by field: any blanks between the fields, any fixed-point value. The
// one reading of a pair line; the fast path of parse_pairs only takes a shortcut to the same
// result.
bool parse_pair_line(std::string_view s, long long& i, long long& j, double& x);

// Item number j with the pair gap after it, as the generator writes it, in the low bytes of a
// word: a line's prefix is checked against its expected text with two compares.
struct ItemText {
  std::uint64_t word, mask;
  std::uint32_t len;
};

// The texts of items 1..N, by number (entry 0 unused).
std::vector<ItemText> item_texts(int N);

// What the fast path reads: the pair gap every type shares, and fields up to the widest any
// type's rules give (sign, integer digits, point, two decimals).
inline constexpr std::string_view fast_pair_gap = all_layouts[0].pair_gap;
static_assert(std::all_of(std::begin(all_layouts), std::end(all_layouts),
                          [](const LineLayout& l) { return l.pair_gap == fast_pair_gap; }),
              "the loader's fast path reads one pair gap, which every type must share");
static_assert(max_item_digits + fast_pair_gap.size() <= 8,
              "the loader's fast path compares an item with its gap in one word");
inline constexpr std::size_t fast_field_digits = [] {
  std::size_t widest = 0;
  for (const LineLayout& l : all_layouts) widest = std::max(widest, l.pair_field);
  return widest - 4;
}();
inline constexpr unsigned fast_hundredths = [] {
  unsigned n = 100;
  for (std::size_t d = 0; d < fast_field_digits; ++d) n *= 10;
  return n;
}();

// The doubles of the two-decimal texts of fast_field_digits integer digits, 0.00 .. 99.99 for
// two, by their hundredths: what from_chars gives for them, as k / 100 is correctly rounded.
struct Hundredths {
  double v[fast_hundredths];
  Hundredths() {
    for (unsigned k = 0; k < fast_hundredths; ++k) v[k] = k / 100.0;
  }
};

struct ChunkResult {
  bool ok = false;          // every line read as the pair line that follows the first
  std::uint64_t first = 0;  // index of the first line's pair
  std::uint64_t count = 0;  // lines read
};

// What the parallel part needs to know of the instance.
struct PairTarget {
  int N;
  const std::vector<ItemText>* items;
  const Hundredths* hundredths;
  double* d;
  std::uint64_t room;  // values d can take (all pairs, or fewer while the store grows)
};

// Reads the pair lines of [p, end). The first line tells which pair the chunk starts with;
// every later one must be the pair after it, which is checked by comparing the line with the
// text the generator writes for it and, where it differs, by reading it field by field. The
// result is only a guess until the chunks before have shown where this one must start; a
// wrong guess ends the load with an error, so its values are never used, but they may land
// on another chunk's, hence relaxed atomic stores.
ChunkResult parse_pairs(const char* p, const char* end, const PairTarget& t);

// Worker threads taking chunks to parse, in the order given.
class Parsers {
 public:
  struct Job {
    Chunk* chunk;
    PairTarget target;
    ChunkResult result;
    bool done = false;
  };

  // As many threads as the system gives, up to `threads`; with none, add() parses the job
  // on the calling thread.
  explicit Parsers(unsigned threads);
  ~Parsers();
  Parsers(const Parsers&) = delete;
  Parsers& operator=(const Parsers&) = delete;

  void add(Job* j);
  // Until j has been parsed.
  void wait(const Job* j);

 private:
  void work();
  void parse(Job* j);

  std::mutex mu_;
  std::condition_variable work_cv_, done_cv_;
  std::deque<Job*> todo_;
  bool stop_ = false;
  ThreadGroup pool_;
};

}  // namespace instgen::loading
