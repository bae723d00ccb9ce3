#include <instgen/source.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include <instgen/names.hpp>

#include "lib/instance_parts.hpp"
#include "lib/line_end.hpp"
#include "lib/line_reader.hpp"
#include "lib/load/chunk_reader.hpp"
#include "lib/load/pair_parser.hpp"
#include "lib/load_tuning.hpp"
#include "lib/quote.hpp"
#include "platform/os.hpp"
#include "platform/threads.hpp"

namespace instgen {

namespace {

using loading::Chunk;
using loading::ChunkQueue;
using loading::ChunkSource;
using loading::Fields;
using loading::parse_pair_line;
using loading::to_double;
using loading::to_int;
using loading::Parsers;

// How much of a line a load message shows: enough to recognise it, short of a terminal line.
constexpr std::size_t shown_max = 40;

std::string shown(std::string_view f) { return quoted(f, shown_max); }

// A read of the sequential loader's: a MiB at a time, as the line reader reads by default.
constexpr std::size_t sequential_read = 1 << 20;
// A few readers copy from the page cache faster than memory takes the copies.
constexpr unsigned max_readers = 4;
// The smallest chunk asked of the reader, whatever the tuning says.
constexpr std::size_t min_chunk = 64;
// A text of fewer chunks is read sooner than threads are started for it.
constexpr std::uint64_t chunks_worth_threads = 4;

// ---- The reader ----

// The store the one-by-one reader starts with, in pairs.
constexpr std::uint64_t first_store = std::uint64_t{1} << 12;

class Loader {
 public:
  Loader(const std::string& path, ByteSource& src, std::size_t buffer) : path_(path), src_(src) {
    in_.emplace(src_, buffer);
  }

  // The header and the weight lines.
  void head() {
    const auto name = parse_instance_name(path_);
    const std::string_view header = line("the number of items");
    Fields f(header);
    long long n = 0;
    const std::string_view nf = f.field();
    if (!to_int(nf, n) || !f.done()) fail("expected the number of items, found " + shown(header));
    if (n < min_n || n > max_n)
      fail("number of items " + std::string(nf) + " is out of range " + std::to_string(min_n) + ".." +
           std::to_string(max_n));
    N_ = static_cast<int>(n);
    if (name && name->N != N_)
      fail("the header gives " + std::to_string(N_) + " items but the file name says " + std::to_string(name->N));
    w_.reserve(static_cast<std::size_t>(N_));
    for (int i = 1; i <= N_; ++i) w_.push_back(value_line(i, 0));
  }

  // The pair lines from pair p on, one by one, and then the end of the content. Values go
  // into the store where it already has room and are appended beyond.
  void pairs_from(std::uint64_t p) {
    int i = 1, j = 2;
    if (p > 0) {
      // Row and column of pair p: the rows before it hold pairs_before_row(N, i - 1) pairs.
      while (i < N_ && pairs_before_row(N_, i) <= p) ++i;
      j = i + 1 + static_cast<int>(p - pairs_before_row(N_, i - 1));
    }
    for (; i < N_; ++i, j = i + 1) {
      for (; j <= N_; ++j, ++p) {
        const double x = value_line(i, j);
        if (p < d_.size()) {
          d_[p] = x;
        } else {
          // Doubling as it grows, but never past the pairs the header gives.
          if (d_.size() == d_.capacity())
            d_.reserve(static_cast<std::size_t>(std::min(pair_count(N_), std::max<std::uint64_t>(2 * d_.capacity(), first_store))));
          d_.push_back(x);
        }
      }
    }
    std::string_view extra;
    if (next(extra)) fail("unexpected line after the last pair line: " + shown(extra));
  }

  // Continues from a new source position: `lines` lines have been read before it.
  void restart(std::uint64_t lines) {
    in_.emplace(src_, LineReader::max_line);
    line_no_ = lines;
  }

  int N() const { return N_; }
  std::string_view buffered() const { return in_->buffered(); }
  Instance::Store& pairs() { return d_; }
  Instance take() { return InstanceParts::make(std::move(w_), std::move(d_)); }

 private:
  [[noreturn]] void fail(const std::string& why) const { throw LoadError(path_, line_no_, why); }

  bool next(std::string_view& s) {
    try {
      if (!in_->next(s)) return false;
    } catch (const DataError& e) {
      ++line_no_;
      fail(e.what());
    }
    ++line_no_;
    if (s.ends_with('\n')) {
      s = without_line_end(s);
    } else if (s.size() > 1 && s.substr(0, s.size() - 1).find('\r') != std::string_view::npos) {
      // A CR before the end of what was read, with no LF after it: lines ended by CR alone.
      fail("lines end in CR alone, not in CR LF or LF");
    } else if (s.size() >= LineReader::max_line) {
      fail("line too long");
    } else {
      // Every line the generator writes ends in a line end; a file without one was cut.
      fail("the file ends inside this line: " + shown(s));
    }
    return true;
  }

  static std::string describe(int i, int j) {
    if (j == 0) return "the weight line of item " + std::to_string(i);
    return "the pair line of items " + std::to_string(i) + " and " + std::to_string(j);
  }

  std::string_view line(const char* what) {
    std::string_view s;
    if (!next(s)) {
      ++line_no_;
      fail(std::string("file ends early: expected ") + what);
    }
    return s;
  }

  // A weight line (j = 0) or a pair line: its item numbers, then the value.
  double value_line(int i, int j) {
    std::string_view s;
    if (!next(s)) {
      ++line_no_;
      fail("file ends early: expected " + describe(i, j));
    }
    long long a = 0, b = 0;
    double x = 0;
    bool ok;
    if (j == 0) {
      Fields g(s);
      ok = to_int(g.field(), a) && a == i && to_double(g.field(), x) && std::isfinite(x) && g.done();
    } else {
      ok = parse_pair_line(s, a, b, x) && a == i && b == j;
    }
    if (!ok) fail("expected " + describe(i, j) + ", found " + shown(s));
    // The generator's weights are all positive; a weight of zero or less (also "-0.00") is
    // not an instance's, whatever the rest of the line.
    if (j == 0 && !(x > 0))
      fail("the weight of item " + std::to_string(i) + " is not positive: " + shown(s));
    return x;
  }

  const std::string& path_;
  ByteSource& src_;
  std::optional<LineReader> in_;
  std::uint64_t line_no_ = 0;
  int N_ = 0;
  Instance::Store w_, d_;
};

Instance load_sequential(ByteSource& src, const std::string& path) {
  Loader l(path, src, sequential_read);
  l.head();
  l.pairs_from(0);
  return l.take();
}

// Shortest pair line: two one-digit items, a one-digit value, blanks of one byte and the line
// end. Bounds how many pairs a number of bytes can hold.
constexpr std::uint64_t min_pair_line = 6;
// Chunks in flight per parsing thread, so that each has the next at hand when it ends one.
constexpr std::size_t chunks_per_parser = 2;
// Buffers beyond the chunks in flight, so that the readers stay ahead of the parsers.
constexpr std::size_t spare_buffers = 2;
// The first store of a text of unknown size, in pairs; it doubles as the chunks come.
constexpr std::uint64_t first_store_unknown_size = std::uint64_t{1} << 16;

// The load in chunks from `queue`; nothing when there was no memory for the store and the
// source, read by position so far, can be read again from its start, in less memory.
std::optional<Instance> load_chunks(ChunkQueue& queue, const std::string& path, unsigned threads,
                                    std::size_t window) {
  ChunkSource chunks(queue);
  Loader l(path, chunks, LineReader::max_line);
  l.head();
  const int N = l.N();
  const std::uint64_t all = pair_count(N);
  Instance::Store& d = l.pairs();
  // Sized once from what the source says it holds, so that a file claiming a huge N costs
  // no more memory than its own size; grown while the chunks come when the size is unknown.
  const std::uint64_t hint = queue.size_hint();
  const auto size = static_cast<std::size_t>(std::min(all, hint != 0 ? hint / min_pair_line + 1 : first_store_unknown_size));
  // Each parser faults in the pages its chunks fill.
  bool room = true;
  try {
    InstanceParts::size_store(d, size);
  } catch (const std::bad_alloc&) {
    room = false;
  }

  Chunk* c = chunks.take_rest(l.buffered());
  if (c == nullptr) {
    // The content ended while the lines were read one by one: go on that way.
    l.pairs_from(0);
    return l.take();
  }
  if (!room) {
    // No memory for a store made at once: the pairs one by one, the store growing as they
    // come, from the start without the chunks' buffers and threads where that can be had.
    if (queue.by_position()) return std::nullopt;
    chunks.replay({c});
    l.restart(1 + static_cast<std::uint64_t>(N));
    l.pairs_from(0);
    return l.take();
  }

  const std::vector<loading::ItemText> items = loading::item_texts(N);
  static const loading::Hundredths hundredths;
  std::deque<Parsers::Job> jobs;  // in flight, in the order of the text; outlives the workers
  // One thread parses as fast on the thread that takes the chunks in, without hand-overs.
  Parsers parsers(threads > 1 ? threads : 0);
  std::uint64_t next_pair = 0;    // where the oldest job in flight must start
  std::uint64_t held = 0;         // bytes of the jobs in flight

  // The oldest job, once parsed: its pairs are taken if it starts where the jobs before it
  // ended. False when it does not, or could not be read as pair lines.
  auto join_oldest = [&] {
    Parsers::Job& j = jobs.front();
    parsers.wait(&j);
    if (!j.result.ok || j.result.first != next_pair) return false;
    next_pair += j.result.count;
    held -= j.chunk->len;
    queue.release(j.chunk);
    jobs.pop_front();
    return true;
  };
  // False when the jobs before c had to be taken first and one of them was not right; c is
  // then in line behind them, unparsed.
  auto submit = [&](Chunk* c) {
    bool ok = true;
    if (d.size() < all && next_pair + (held + c->len) / min_pair_line + 1 > d.size()) {
      // Growing moves the store: only with no job in flight.
      while (ok && !jobs.empty()) ok = join_oldest();
      if (ok) {
        const std::uint64_t want = std::max<std::uint64_t>(next_pair + c->len / min_pair_line + 1, 2 * d.size());
        try {
          d.resize(static_cast<std::size_t>(std::min(all, want)));
        } catch (const std::bad_alloc&) {
          // No room to grow at once: the rest is read one by one, growing as it goes.
          ok = false;
        }
      }
    }
    jobs.push_back({c, loading::PairTarget{N, &items, &hundredths, d.data(), d.size()}, {}, !ok});
    held += c->len;
    if (ok) parsers.add(&jobs.back());
    return ok;
  };

  bool taken = submit(c);
  while (taken) {
    if (jobs.size() >= window && !(taken = join_oldest())) break;
    c = queue.next();
    if (c == nullptr) break;
    taken = submit(c);
  }
  while (taken && !jobs.empty()) taken = join_oldest();
  if (taken && next_pair == all && queue.error() == nullptr) return l.take();

  // Something is not as the generator writes it, or the content ends early, or reading
  // failed: the lines from the first chunk not taken on are read one by one, which finds the
  // line at fault and says what is wrong with it, as a sequential read does.
  std::deque<Chunk*> rest;
  for (Parsers::Job& j : jobs) {
    parsers.wait(&j);
    rest.push_back(j.chunk);
  }
  jobs.clear();
  chunks.replay(std::move(rest));
  l.restart(1 + static_cast<std::uint64_t>(N) + next_pair);
  l.pairs_from(next_pair);
  return l.take();
}

Instance load_parallel(ByteSource& src, const std::string& path, const LoadTuning& tuning) {
  const unsigned threads = tuning.threads;
  const std::size_t window = chunks_per_parser * threads;
  std::optional<ChunkQueue> queue;
  try {
    queue.emplace(src, std::max(tuning.chunk, min_chunk), window + spare_buffers, std::min(threads, max_readers));
  } catch (const std::system_error&) {
    // No thread to read ahead on (a process limit): nothing is read yet, so read in order.
    return load_sequential(src, path);
  } catch (const std::bad_alloc&) {
    // No memory for the buffers (an address space limit): the same.
    return load_sequential(src, path);
  }
  if (std::optional<Instance> inst = load_chunks(*queue, path, threads, window)) return std::move(*inst);
  queue.reset();
  return load_sequential(src, path);
}

}  // namespace

namespace {

[[noreturn]] void io_failed(const std::string& path, const IoError& e) {
  throw LoadError(path, 0, e.reason(), e.error());
}

}  // namespace

LoadTuning default_load_tuning() {
  LoadTuning t;
  t.threads = default_threads();
  return t;
}

Instance load(ByteSource& src, const std::string& path, const LoadTuning& tuning) {
  try {
    Instance inst = tuning.threads == 0 ? load_sequential(src, path) : load_parallel(src, path, tuning);
    if (src.cut_short()) throw LoadError(path, 0, "the compressed stream ends early");
    return inst;
  } catch (const IoError& e) {
    io_failed(path, e);
  } catch (const DataError& e) {
    throw LoadError(path, 0, e.what());
  }
}

Instance load(ByteSource& src, const std::string& path, unsigned threads) {
  LoadTuning t;
  t.threads = threads;
  return load(src, path, t);
}

Instance load(ByteSource& src, const std::string& path) {
  LoadTuning t = default_load_tuning();
  const std::uint64_t size = src.size_hint();
  if (size != 0 && size < chunks_worth_threads * t.chunk) t.threads = 0;
  return load(src, path, t);
}

Instance load(const std::string& path) {
  std::unique_ptr<ByteSource> src;
  try {
    src = open_source(path);
  } catch (const IoError& e) {
    io_failed(path, e);
  }
  return load(*src, path);
}

}  // namespace instgen
