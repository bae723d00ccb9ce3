#pragma once
// Instances in memory: drawn directly from the generator's random stream, or read from an
// instance file.
//
// Items are indexed from 0 here, as in the generator's store; the files number them from 1.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <instgen/export.hpp>
#include <instgen/names.hpp>
#include <instgen/type.hpp>

namespace instgen {

namespace detail {
// Makes elements without setting them (default-initialised, which for double leaves the
// memory as it is): the values are written once by whoever fills them, several threads at
// once each faulting in its own part, instead of being zeroed first on one thread.
template <class T>
struct UninitializedAllocator {
  using value_type = T;
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  friend bool operator==(const UninitializedAllocator&, const UninitializedAllocator&) { return true; }
};
}  // namespace detail

class INSTGEN_API Instance {
 public:
  Instance() = default;
  // Takes N weights and the N(N-1)/2 pair values of the upper triangle, row by row.
  Instance(std::vector<double> weights, std::vector<double> pairs);

  int size() const { return static_cast<int>(w_.size()); }
  double weight(int i) const { return w_[static_cast<std::size_t>(i)]; }
  // Value of the pair of items i and j, i != j (either order).
  double pair(int i, int j) const {
    if (i > j) std::swap(i, j);
    return d_[static_cast<std::size_t>(pairs_before_row(size(), i)) + static_cast<std::size_t>(j - i - 1)];
  }
  // Row i of the upper triangle: the values of pairs (i, i+1) .. (i, N-1).
  std::span<const double> row(int i) const {
    return {d_.data() + pairs_before_row(size(), i), static_cast<std::size_t>(size() - 1 - i)};
  }
  std::span<const double> weights() const { return w_; }
  // The upper triangle, row by row, in the order of the file's pair lines.
  std::span<const double> pairs() const { return d_; }

  friend bool operator==(const Instance&, const Instance&) = default;

  // The values as the instance holds them.
  using Store = std::vector<double, detail::UninitializedAllocator<double>>;

 private:
  // The library's own way in, for a load that fills the store in place.
  friend struct InstanceParts;
  Instance(Store weights, Store pairs, int);
  Store w_;
  Store d_;
};

// The pair values as the full symmetric N x N matrix, row by row, with zeros on the diagonal:
// N * N doubles into `out`, written on up to `threads` threads.
INSTGEN_API void fill_matrix(const Instance& inst, double* out, unsigned threads);

// Which doubles generate() and visit() give for the values of an instance.
enum class Values {
  // What the instance file holds: each value's two-decimal field read back as load() reads
  // it ("-0.00" gives -0.0), so that generate() equals load() of the file. Results computed
  // on these agree with those computed on the files.
  file,
  // The unrounded doubles the rules compute, before the generator formats them (within 0.005
  // of the file's values; types III and IV are the same either way).
  exact,
};

// The threads the library's parallel work takes unless told otherwise: one per core this
// process may run on (its affinity mask, taskset, cgroups).
INSTGEN_API unsigned default_threads();

// Instance tt (from 1) of type `type` with N items, from the stream seeded with `seed` (the
// programs use seed = N). Instances before tt are skipped by a jump in the random stream,
// not drawn. The pairs are drawn in pieces on default_threads() threads (each piece jumps to
// its own place in the stream), or on `threads`; the values are the same on any number.
// Throws std::invalid_argument for N outside [min_n, max_n] or tt < 1.
INSTGEN_API Instance generate(Type type, int N, int tt, std::uint32_t seed,
                              Values values = Values::file);
INSTGEN_API Instance generate(Type type, int N, int tt, std::uint32_t seed, Values values,
                              unsigned threads);
INSTGEN_API Instance generate(Type type, int N, int tt, Values values = Values::file);

// The same values without holding the pairs: `weights` gets all N weights first, then `row`
// is called for i = 0 .. N-2 with the values of pairs (i, i+1) .. (i, N-1). The span is only
// valid during the call.
struct RowVisitor {
  std::function<void(std::span<const double> w)> weights;
  std::function<void(int i, std::span<const double> row)> row;
};
INSTGEN_API void visit(Type type, int N, int tt, std::uint32_t seed, const RowVisitor& v,
                       Values values = Values::file);
INSTGEN_API void visit(Type type, int N, int tt, const RowVisitor& v, Values values = Values::file);

// A file that cannot be read as an instance; what() is "path: line L: reason", or
// "path: reason" when no line is at fault (e.g. the file cannot be opened).
class INSTGEN_API LoadError : public std::runtime_error {
 public:
  LoadError(std::string path, std::uint64_t line, const std::string& reason, int system_error = 0);
  const std::string& path() const { return path_; }
  // 0 when the failure is not about one line.
  std::uint64_t line() const { return line_; }
  // The system's error number (errno) when the file could not be opened or read; else 0.
  int system_error() const { return system_error_; }

 private:
  std::string path_;
  std::uint64_t line_;
  int system_error_;
};

// Reads an instance file: plain text, zstd or gzip (told by its first bytes, not its name),
// lines ending in CR LF or LF. The header, the item numbers and the order of the lines must
// be those the generator writes, with blanks of any width between fields; a file holding
// anything after its last pair line (such as a second copy) is refused. When the file name
// is an instance name (e.g. I_3000_1.txt), its N must agree with the header.
INSTGEN_API Instance load(const std::string& path);

// Writes `inst` as the generator writes an instance file: the header, the weight lines with
// the gap of `type` (two blanks for type II, three for the others), then the pair lines, each
// value in the home platform's "%5.2lf" field (the sign from the sign bit, so -0.0 gives
// "-0.00"). An instance generated, or loaded from a file the generator wrote, is written byte
// for byte as that file. `out` is called with consecutive pieces of the text, compressed when
// `compression` says so. Throws std::invalid_argument, before anything is written, for a
// value no field can hold (not finite, or of magnitude 2^64 or more), and std::invalid_argument
// for a compression this build lacks.
INSTGEN_API void write_instance(const Instance& inst, Type type, const std::function<void(std::string_view)>& out,
                    Eol eol = Eol::crlf, Compression compression = Compression::none);
// The same into the file `path`, replaced as a whole: the new file is written beside it and
// takes the name once complete (an existing file's permissions carry over; a run appending to
// it is waited for), so that a reader of the old file is never cut short under it, and a file
// that cannot be written whole leaves the old one as it was. A device or a FIFO is refused.
// Throws std::system_error naming the file and the system's reason.
INSTGEN_API void write_instance(const Instance& inst, Type type, const std::string& path, Eol eol = Eol::crlf,
                    Compression compression = Compression::none);
// The same at the codec's compression level `level` (nothing: its default level). Throws
// std::invalid_argument, leaving the file as it was, for a level outside the codec's range or
// any level for a codec without levels.
INSTGEN_API void write_instance(const Instance& inst, Type type, const std::string& path, Eol eol,
                                Compression compression, std::optional<int> level);

}  // namespace instgen
