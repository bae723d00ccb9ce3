// Writing an instance held in memory as the text of an instance file.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <instgen/codecs.hpp>
#include <instgen/instance.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "generator/format.hpp"
#include "generator/text.hpp"
#include "platform/command.hpp"
#include "platform/sink.hpp"
#include "platform/threads.hpp"
#include "types/types.hpp"

namespace instgen {

namespace {

// Every value must fit the field: legacy_field() takes finite values below 2^64.
void check_values(std::span<const double> v, const char* what) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!(std::fabs(v[i]) < 18446744073709551616.0))
      throw std::invalid_argument(std::string(what) + " " + std::to_string(i) +
                                  " cannot be written: not finite, or of magnitude 2^64 or more");
  }
}

// The fields of recent values by their bits. An instance holds few distinct values (the
// generator's rules give at most about 60,000), so nearly every field is a lookup; a slot
// taken by another value is overwritten, which only costs a new conversion. Fields too long
// for a slot (values of 10^11 and more) are converted every time.
class FieldCache {
 public:
  explicit FieldCache(std::size_t log2_slots)
      : shift_(64 - static_cast<int>(log2_slots)), slots_(std::size_t{1} << log2_slots) {}
  std::string_view field(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    Slot& s = slots_[(bits * 0x9E3779B97F4A7C15ull) >> shift_];
    if (s.len != 0 && s.bits == bits) return {s.text, s.len};
    const std::size_t n = legacy_field(x, long_);
    if (n > sizeof s.text) return {long_, n};
    std::memcpy(s.text, long_, n);
    s.bits = bits;
    s.len = static_cast<std::uint8_t>(n);
    return {s.text, n};
  }

 private:
  struct Slot {
    std::uint64_t bits = 0;
    std::uint8_t len = 0;  // 0: empty
    char text[15];
  };
  int shift_;
  std::vector<Slot> slots_;
  char long_[max_field];
};

// Slots for about twice as many values as the instance holds, at most 2^16 (1.5 MB).
std::size_t cache_bits(std::uint64_t values) {
  std::size_t b = 8;
  while (b < 16 && (std::uint64_t{1} << b) < 2 * values) ++b;
  return b;
}

class Text {
 public:
  explicit Text(char* p) : p_(p) {}
  void put(std::string_view s) {
    std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
  }
  void put(unsigned v) { p_ += format_uint(v, p_); }
  char* end() const { return p_; }

 private:
  char* p_;
};

// Rows per piece of pair text: about a quarter of a MiB, formatted on all cores and handed
// on in order.
constexpr std::uint64_t piece_pairs = 8 * 1024;

void write_text(const Instance& inst, Type type, Sink& out, Eol eol) {
  check_values(inst.weights(), "weight");
  check_values(inst.pairs(), "pair value");
  const int N = inst.size();
  if (N < min_n || N > max_n)
    throw std::invalid_argument("an instance file holds " + std::to_string(min_n) + ".." +
                                std::to_string(max_n) + " items, not " + std::to_string(N));
  const std::string_view end = eol_text(eol);
  const LineLayout& layout = type_info(type).layout;
  const std::string_view gap = layout.weight_gap, pair_gap = layout.pair_gap;
  // Any value may be written, so a field is bounded by the longest legacy_field() gives.
  const std::size_t max_pair_line =
      2 * (max_item_digits + pair_gap.size()) + max_field + end.size();

  std::vector<char> head(16 + static_cast<std::size_t>(N) *
                                  (max_item_digits + gap.size() + max_field + end.size()));
  Text t(head.data());
  FieldCache weight_fields(cache_bits(inst.weights().size()));
  t.put(static_cast<unsigned>(N));
  t.put(end);
  for (int i = 0; i < N; ++i) {
    t.put(static_cast<unsigned>(i + 1));
    t.put(gap);
    t.put(weight_fields.field(inst.weight(i)));
    t.put(end);
  }
  out.write(head.data(), static_cast<std::size_t>(t.end() - head.data()));

  // Pieces of whole rows, each about piece_pairs pairs.
  std::vector<int> first_row{0};
  std::uint64_t in_piece = 0;
  for (int i = 0; i + 1 < N; ++i) {
    in_piece += static_cast<std::uint64_t>(N - 1 - i);
    if (in_piece >= piece_pairs || i + 2 == N) {
      first_row.push_back(i + 1);
      in_piece = 0;
    }
  }
  const std::size_t pieces = first_row.size() - 1;
  const unsigned threads =
      static_cast<unsigned>(std::min<std::size_t>(std::max(1u, default_threads()), pieces));
  // A batch of pieces at a time: formatted at once, each thread with its own cache, then
  // written in order.
  const std::size_t batch = std::min(pieces, std::size_t{threads} * 2);
  std::vector<std::vector<char>> text(batch);
  std::vector<std::size_t> length(batch);
  std::vector<FieldCache> caches;
  for (unsigned k = 0; k < threads; ++k) caches.emplace_back(cache_bits(inst.pairs().size()));
  const auto format_piece = [&](std::size_t c, std::vector<char>& buf, FieldCache& fields) {
    Text p(buf.data());
    for (int i = first_row[c]; i < first_row[c + 1]; ++i) {
      const std::span<const double> row = inst.row(i);
      for (std::size_t j = 0; j < row.size(); ++j) {
        p.put(static_cast<unsigned>(i + 1));
        p.put(pair_gap);
        p.put(static_cast<unsigned>(i + 2 + static_cast<int>(j)));
        p.put(pair_gap);
        p.put(fields.field(row[j]));
        p.put(end);
      }
    }
    return static_cast<std::size_t>(p.end() - buf.data());
  };
  for (std::size_t b0 = 0; b0 < pieces; b0 += batch) {
    const std::size_t count = std::min(pieces, b0 + batch) - b0;
    // Sized here, so that the workers, which must not throw, allocate nothing.
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint64_t pairs =
          pairs_before_row(N, first_row[b0 + k + 1]) - pairs_before_row(N, first_row[b0 + k]);
      text[k].resize(static_cast<std::size_t>(pairs) * max_pair_line);
    }
    std::atomic<std::size_t> next{0};
    std::atomic<unsigned> worker{0};
    run_parallel(threads, [&] {
      FieldCache& fields = caches[worker++];
      for (std::size_t k; (k = next++) < count;) length[k] = format_piece(b0 + k, text[k], fields);
    });
    for (std::size_t k = 0; k < count; ++k) out.write(text[k].data(), length[k]);
  }
}

// Hands the bytes to a caller's function.
class FunctionSink : public Sink {
 public:
  explicit FunctionSink(const std::function<void(std::string_view)>& f) : f_(f) {}
  void write(const char* data, std::size_t n) override { f_(std::string_view(data, n)); }

 private:
  const std::function<void(std::string_view)>& f_;
};

void write_compressed(const Instance& inst, Type type, Sink& out, Eol eol,
                      Compression compression, std::optional<int> level = std::nullopt) {
  if (!compression_available(compression))
    throw std::invalid_argument(std::string(codec(compression).name) +
                                " compression is not available in this build");
  CompressOptions o;
  o.method = compression;
  o.level = level;
  o.threads = compression == Compression::none ? 0 : default_threads();
  const std::unique_ptr<Sink> sink = compressor(out, o);
  write_text(inst, type, *sink, eol);
  sink->finish();
}

}  // namespace

void write_instance(const Instance& inst, Type type,
                    const std::function<void(std::string_view)>& out, Eol eol,
                    Compression compression) {
  FunctionSink sink(out);
  write_compressed(inst, type, sink, eol, compression);
}

void write_instance(const Instance& inst, Type type, const std::string& path, Eol eol,
                    Compression compression) {
  write_instance(inst, type, path, eol, compression, std::nullopt);
}

void write_instance(const Instance& inst, Type type, const std::string& path, Eol eol,
                    Compression compression, std::optional<int> level) {
  // Checked before the file is touched, so that a refused instance leaves no file behind.
  check_values(inst.weights(), "weight");
  check_values(inst.pairs(), "pair value");
  try {
    // Written as a new file that takes the name once complete, as the command replaces one: a
    // reader of the old file (one that maps it) is never cut short under it, a run appending to
    // it waits for the lock, and a failure leaves the old file as it was.
    tool::Replacement file(path);
    {
      FileSink sink(file.fd(), path);
      write_compressed(inst, type, sink, eol, compression, level);
      sink.finish();
    }
    file.commit();
  } catch (const IoError& e) {
    if (e.error() != 0) throw std::system_error(e.error(), std::generic_category(), e.file());
    throw std::system_error(EIO, std::generic_category(), e.what());
  }
}

}  // namespace instgen
