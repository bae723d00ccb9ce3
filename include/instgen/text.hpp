#pragma once
// Advanced: the text of instance files, exactly as the generator programs write it, for
// programs that put it somewhere of their own (the instgen command, the Python module).
//
// An instance's text is cut into independent chunks: chunk 0 is the header and the weight
// lines, every later chunk a run of whole rows of the pair pass. Each chunk finds its own
// place in the random stream by a jump, so chunks can be formatted in any order, or at once,
// and still join into the bytes of one sequential run.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <instgen/names.hpp>
#include <instgen/sink.hpp>
#include <instgen/type.hpp>

#include <instgen/export.hpp>

namespace instgen {

// The blanks between the item number and the weight on a weight line of type t, as the type's
// layout declares them; the weight's field pads on its own.
INSTGEN_API std::string_view weight_gap(Type t);

// The size of an instance file of (type, N) with every value field at its narrowest ("%5.2lf"
// writes at least five characters), found without drawing: never more than the file holds,
// short of it by the values wider than that (none in type III, a few KB in I and II, 1.6 % in
// IV). What to reserve for a file, or to expect at the least, when drawing to size it costs
// too much (half as much as formatting it).
INSTGEN_API std::uint64_t narrowest_text_size(Type type, int N, Eol eol);

class LineTables;  // the texts of every field and item number (the generator's own)
class Random;      // the random stream (the generator's own)

class INSTGEN_API InstanceText {
 public:
  // Instance tt (1-based) of the stream seeded with `seed`.
  InstanceText(const LineTables& tables, std::uint32_t seed, int tt);

  std::size_t chunks() const { return row_start_.size(); }
  // Upper bound of the bytes format(c) writes, including the slack it may scribble on.
  std::size_t capacity(std::size_t c) const;
  // The largest capacity() of any chunk: a buffer that takes every one of them.
  std::size_t largest_capacity() const;
  // Writes chunk c to out; returns its length. Safe to call from several threads at once.
  std::size_t format(std::size_t c, char* out) const;
  // Exact size of the whole file text, found by drawing without formatting.
  std::uint64_t size() const;

  // The stream at the start of the instance, of its weight pass, and of row i of its pairs.
  Random instance_stream() const;
  Random weight_stream() const;
  Random row_stream(int i) const;

 private:
  const LineTables& t_;
  std::uint32_t seed_;
  int tt_;
  std::uint64_t start_;  // draws before this instance
  // row_start_[c] is the first row of chunk c >= 1; row_start_[0] is unused.
  std::vector<int> row_start_;
};

// The texts of the instances of one stream: type, N, seed and line end, with the text tables
// made once and shared by every instance (and every copy of this object).
class INSTGEN_API SeriesText {
 public:
  SeriesText(Type type, int N, std::uint32_t seed, Eol eol = Eol::crlf);

  const LineTables& tables() const { return *tables_; }
  Type type() const { return type_; }
  int items() const { return N_; }
  std::uint32_t seed() const { return seed_; }
  Eol eol() const { return eol_; }
  InstanceText text(int tt) const { return InstanceText(*tables_, seed_, tt); }

 private:
  std::shared_ptr<const LineTables> tables_;
  Type type_;
  int N_;
  std::uint32_t seed_;
  Eol eol_;
};

// Formats the chunks of `text` on `threads` worker threads (none: on the calling thread) and
// hands them to `sink` strictly in order, the calling thread doing the writing. At most
// threads + 2 chunks are held at once; but into a regular file (a sink that knows its
// position) with one thread, on a system that maps the writer's buffer twice (Linux), that
// thread formats ahead into the buffer, the largest chunk and 2 MiB, which goes out in whole
// units as below. The first exception, from
// a worker or the sink, stops the work and is rethrown here after every thread has ended.
INSTGEN_API void write_text(const InstanceText& text, Sink& sink, unsigned threads);

// Into a regular file (a sink that knows its position) the text goes out in writes of this
// many bytes, each ending on a multiple of it in the file, but the last. The kernel takes
// them in whole large pages of its cache, which costs it less than writes cut anywhere.
// Larger ones cost it more once its memory has been through many files, their pages being
// harder to find.
inline constexpr std::size_t file_write_unit = std::size_t{1} << 18;

}  // namespace instgen
