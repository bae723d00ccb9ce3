#include <instgen/io.hpp>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "generator/format.hpp"
#include "platform/os.hpp"
#include "platform/threads.hpp"
#include "platform/sink.hpp"
#include <instgen/names.hpp>
#include "lib/quote.hpp"

namespace instgen {

namespace {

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

bool to_int(std::string_view f, long long& v) {
  if (f.empty() || f.front() == '+' || f.front() == '-') return false;
  const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
  return ec == std::errc() && end == f.data() + f.size();
}

bool to_double(std::string_view f, double& v) {
  if (f.empty()) return false;
  const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v, std::chars_format::fixed);
  return ec == std::errc() && end == f.data() + f.size();
}

// A pair line read field by field: any blanks between the fields, any fixed-point value. The
// one reading of a pair line; the fast path below only takes a shortcut to the same result.
bool parse_pair_line(std::string_view s, long long& i, long long& j, double& x) {
  Fields g(s);
  return to_int(g.field(), i) && to_int(g.field(), j) && to_double(g.field(), x) && std::isfinite(x) &&
         g.done();
}

std::string shown(std::string_view f) { return quoted(f, 40); }

std::string_view without_line_end(std::string_view s) {
  s.remove_suffix(1);
  if (s.ends_with('\r')) s.remove_suffix(1);
  return s;
}

// ---- Chunks of whole lines, read on a thread of their own ----

// Room after a chunk's bytes: the parser reads eight bytes at a time and may look past the
// end, where a NUL stops it.
constexpr std::size_t chunk_pad = 16;

struct Chunk {
  char* buf = nullptr;             // cap bytes of the queue's one block
  std::size_t begin = 0, len = 0;  // the chunk is buf[begin, begin + len)
  char* data() { return buf + begin; }
};

// The content of a source as chunks, read ahead into a fixed set of buffers: each chunk ends
// at a line end, except where a line is longer than a line may be and at the end of the
// content. A plain file is read by several threads at once, each taking the lines that start
// in its own span of the file; anything else by one thread, which also decompresses.
class ChunkQueue {
 public:
  ChunkQueue(ByteSource& src, std::size_t chunk, std::size_t buffers, unsigned readers)
      : src_(src), chunk_(chunk) {
    // Room for a span, the rest of the line that ends it, and the bytes the line reader had
    // read ahead when the parallel part takes over (see ChunkSource::take_rest).
    cap_ = chunk + 2 * LineReader::max_line + 2 + chunk_pad;
    const std::uint64_t size = src.size_hint();
    char probe;
    const bool positional = readers > 0 && size > 0 && src.read_at(&probe, 0, 0) == 0;
    if (positional) hint_ = size;
    const unsigned threads = positional ? readers : 1;
    // One block for all buffers, on large pages where the system has them: tens of MiB
    // faulted in page by page cost more than reading the chunks into them.
    const std::size_t n = buffers + threads;
    block_.reset(new char[cap_ * n]);
    prefer_large_pages(block_.get(), cap_ * n);
    for (std::size_t k = 0; k < n; ++k) {
      all_.push_back(std::make_unique<Chunk>());
      all_.back()->buf = block_.get() + k * cap_;
      free_.push_back(all_.back().get());
    }
    // As many readers of a plain file as the system gives; none at all is a failure the
    // caller answers by reading in order.
    for (unsigned t = 0; t < threads; ++t) {
      if (!threads_.start(positional ? std::function<void()>([this] { read_spans(); })
                                     : std::function<void()>([this] { read_stream(); })))
        break;
    }
    if (threads_.size() == 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  ~ChunkQueue() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    threads_.join();
  }
  ChunkQueue(const ChunkQueue&) = delete;
  ChunkQueue& operator=(const ChunkQueue&) = delete;

  // The next chunk, in order; nullptr at the end of the content, after which error() tells
  // whether reading failed.
  Chunk* next() {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return next_out_ >= end_ || ready_.contains(next_out_); });
      if (next_out_ >= end_) return nullptr;
      const auto it = ready_.find(next_out_);
      Chunk* c = it->second;
      ready_.erase(it);
      ++next_out_;
      if (c->len > 0) return c;
      free_.push_back(c);
      cv_.notify_all();
    }
  }
  void release(Chunk* c) {
    {
      std::lock_guard lock(mu_);
      free_.push_back(c);
    }
    cv_.notify_all();
  }
  std::exception_ptr error() {
    std::lock_guard lock(mu_);
    return error_at_ < end_ ? error_ : nullptr;
  }
  // Bytes the whole content probably holds, 0 when unknown; known once a chunk has arrived.
  std::uint64_t size_hint() {
    std::lock_guard lock(mu_);
    return hint_;
  }

 private:
  // A free buffer and the number of the chunk to put in it; false when there is nothing more
  // to read.
  bool claim(Chunk*& c, std::uint64_t& k) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return stop_ || claimed_ >= end_ || !free_.empty(); });
    if (stop_ || claimed_ >= end_) return false;
    c = free_.back();
    free_.pop_back();
    k = claimed_++;
    return true;
  }
  void publish(std::uint64_t k, Chunk* c, bool last, std::exception_ptr err, std::uint64_t hint = 0) {
    {
      std::lock_guard lock(mu_);
      ready_[k] = c;
      if (hint != 0) hint_ = hint;
      if (last) end_ = std::min(end_, k + 1);
      if (err && k < error_at_) {
        error_at_ = k;
        error_ = err;
      }
    }
    cv_.notify_all();
  }

  void read_stream() {
    std::string carry;  // the start of a line that continues in the next chunk
    Chunk* c;
    std::uint64_t k;
    while (claim(c, k)) {
      char* b = c->buf;
      std::memcpy(b, carry.data(), carry.size());
      std::size_t len = carry.size();
      carry.clear();
      bool end = false;
      std::exception_ptr err;
      try {
        // Reads ask for a line's length or more (the buffer has room for it past a chunk):
        // a codec handed a few bytes at a time makes little progress per call.
        while (len < chunk_) {
          const std::size_t n = src_.read(b + len, chunk_ + LineReader::max_line - len);
          if (n == 0) {
            end = true;
            break;
          }
          len += n;
        }
      } catch (...) {
        err = std::current_exception();
        end = true;
      }
      if (!end) {
        std::size_t keep = len;
        while (keep > 0 && b[keep - 1] != '\n') --keep;
        if (keep > 0) {
          carry.assign(b + keep, len - keep);
          len = keep;
        }
      }
      std::memset(b + len, 0, chunk_pad);
      c->begin = 0;
      c->len = len;
      const std::uint64_t hint = k == 0 && !err ? len + carry.size() + src_.size_hint() : 0;
      publish(k, c, end, err, hint);
      if (end) return;
    }
  }

  std::size_t fill(char* b, std::size_t n, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < n) {
      const std::ptrdiff_t r = src_.read_at(b + got, n - got, offset + got);
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    return got;
  }

  // Span k is bytes [k * chunk, (k + 1) * chunk) of the content; its chunk is the lines that
  // start in it, the last one read to its end. True when the content ends with this chunk.
  bool cut_span(std::uint64_t k, Chunk& c) {
    constexpr std::size_t ahead = 256;  // read past the span, for the end of its last line
    char* b = c.buf;
    c.begin = c.len = 0;
    // Before a later span, its first byte's predecessor: whether a line starts right at it.
    const std::size_t lead = k == 0 ? 0 : 1;
    const std::uint64_t offset = k * chunk_ - lead;
    std::size_t want = lead + chunk_ + ahead;
    std::size_t got = fill(b, want, offset);
    bool end = got < want;
    if (got <= lead) return true;
    std::size_t start = 0;
    if (k > 0) {
      const void* nl = std::memchr(b, '\n', std::min(got, chunk_));
      // No line starts in this span; the content goes on past it unless it ends inside.
      if (nl == nullptr) return got < lead + chunk_;
      start = static_cast<std::size_t>(static_cast<const char*>(nl) - b) + 1;
      if (start >= got) return end;
    }
    const std::size_t room = lead + chunk_ + LineReader::max_line + 2;
    std::size_t from = std::max(start, lead + chunk_ - 1);
    std::size_t stop;
    for (;;) {
      if (from < got) {
        if (const void* nl = std::memchr(b + from, '\n', got - from)) {
          stop = static_cast<std::size_t>(static_cast<const char*>(nl) - b) + 1;
          break;
        }
      }
      // A line longer than a line may be is cut off: read one by one, it is refused.
      if (end || got >= room) {
        stop = got;
        break;
      }
      from = got;
      want = std::min(room, got + 4096);
      const std::size_t n = fill(b + got, want - got, offset + got);
      end = n < want - got;
      got += n;
    }
    std::memset(b + stop, 0, chunk_pad);
    c.begin = start;
    c.len = stop - start;
    return end && stop >= got;
  }

  void read_spans() {
    Chunk* c;
    std::uint64_t k;
    while (claim(c, k)) {
      bool last;
      std::exception_ptr err;
      try {
        last = cut_span(k, *c);
      } catch (...) {
        err = std::current_exception();
        last = true;
        c->begin = c->len = 0;
      }
      publish(k, c, last, err);
    }
  }

  ByteSource& src_;
  std::size_t chunk_, cap_;
  std::unique_ptr<char[]> block_;
  std::vector<std::unique_ptr<Chunk>> all_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Chunk*> free_;
  std::map<std::uint64_t, Chunk*> ready_;  // by number, as read
  std::uint64_t claimed_ = 0, next_out_ = 0;
  std::uint64_t end_ = ~std::uint64_t{0};  // the number after the last chunk, once known
  bool stop_ = false;
  std::uint64_t error_at_ = ~std::uint64_t{0};
  std::exception_ptr error_;
  std::uint64_t hint_ = 0;
  ThreadGroup threads_;
};

// The chunks as one byte source again, for the lines read one by one: the header and the
// weights, and everything from a chunk the parallel part could not take.
class ChunkSource : public ByteSource {
 public:
  explicit ChunkSource(ChunkQueue& q) : q_(q) {}
  ~ChunkSource() override {
    if (cur_ != nullptr) q_.release(cur_);
    for (Chunk* c : replay_) q_.release(c);
  }

  std::size_t read(char* buf, std::size_t n) override {
    while (cur_ == nullptr || pos_ == cur_->len) {
      if (cur_ != nullptr) {
        q_.release(cur_);
        cur_ = nullptr;
      }
      if (!replay_.empty()) {
        cur_ = replay_.front();
        replay_.pop_front();
      } else {
        cur_ = q_.next();
        if (cur_ == nullptr) {
          if (const std::exception_ptr e = q_.error()) std::rethrow_exception(e);
          return 0;
        }
      }
      pos_ = 0;
    }
    n = std::min(n, cur_->len - pos_);
    std::memcpy(buf, cur_->data() + pos_, n);
    pos_ += n;
    return n;
  }

  // What is left of the current chunk, with `before` (bytes read ahead from it) put back in
  // front: the first chunk of the parallel part. nullptr when the content has ended, and
  // `before` is all there is left.
  Chunk* take_rest(std::string_view before) {
    Chunk* c = cur_;
    if (c == nullptr) return nullptr;
    cur_ = nullptr;
    const std::size_t rest = c->len - pos_;
    char* b = c->buf;
    std::memmove(b + before.size(), c->data() + pos_, rest);
    std::memcpy(b, before.data(), before.size());
    c->begin = 0;
    c->len = before.size() + rest;
    std::memset(b + c->len, 0, chunk_pad);
    pos_ = 0;
    return c;
  }

  // Hands out these chunks, in this order, before any further one.
  void replay(std::deque<Chunk*> chunks) { replay_ = std::move(chunks); }

 private:
  ChunkQueue& q_;
  Chunk* cur_ = nullptr;
  std::size_t pos_ = 0;
  std::deque<Chunk*> replay_;
};

// ---- The pair lines of one chunk ----

// Item number j with the three blanks after it, as the generator writes it, in the low bytes
// of a word: a line's prefix is checked against its expected text with two compares.
struct ItemText {
  std::uint64_t word, mask;
  std::uint32_t len;
};

std::vector<ItemText> item_texts(int N) {
  std::vector<ItemText> t(static_cast<std::size_t>(N) + 1);
  for (int j = 1; j <= N; ++j) {
    char buf[16] = {};
    std::size_t n = format_uint(static_cast<unsigned>(j), buf);
    std::memcpy(buf + n, "   ", 3);
    n += 3;
    ItemText& it = t[static_cast<std::size_t>(j)];
    std::memcpy(&it.word, buf, 8);
    it.len = static_cast<std::uint32_t>(n);
    it.mask = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
  }
  return t;
}

// The doubles of the two-decimal texts 0.00 .. 99.99 by their hundredths: what from_chars
// gives for them, as k / 100 is correctly rounded.
struct Hundredths {
  double v[10000];
  Hundredths() {
    for (int k = 0; k < 10000; ++k) v[k] = k / 100.0;
  }
};

std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

bool digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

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
ChunkResult parse_pairs(const char* p, const char* end, const PairTarget& t) {
  ChunkResult r;
  const auto N = static_cast<long long>(t.N);
  long long i = 0, j = 0;
  std::uint64_t k = 0;
  // Held here: the stores into the values might, for all the compiler knows, change the
  // target's fields, which would then be read again for every line.
  const ItemText* const items = t.items->data();
  const double* const hundredths = t.hundredths->v;
  double* const values = t.d;
  const std::uint64_t room = t.room;
  auto store = [&](double x) { std::atomic_ref<double>(values[k]).store(x, std::memory_order_relaxed); };
  // One line read field by field; `expect` says whether it must be the pair (i, j).
  auto slow = [&](bool expect) {
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (nl == nullptr) return false;
    const auto* e = static_cast<const char*>(nl);
    long long a = 0, b = 0;
    double x = 0;
    if (!parse_pair_line(without_line_end({p, static_cast<std::size_t>(e - p) + 1}), a, b, x)) return false;
    if (expect) {
      if (a != i || b != j) return false;
    } else {
      if (a < 1 || b <= a || b > N) return false;
      i = a;
      j = b;
      k = pairs_before_row(t.N, static_cast<int>(a - 1)) + static_cast<std::uint64_t>(b - a - 1);
      r.first = k;
    }
    if (k >= room) return false;
    store(x);
    p = e + 1;
    return true;
  };
  if (p == end) {
    r.ok = true;
    return r;
  }
  if (!slow(false)) return r;
  for (;;) {
    ++k;
    ++r.count;
    if (++j > N) {
      ++i;
      j = i + 1;
    }
    if (p == end) break;
    if (i >= N || k >= room) return r;
    const ItemText& a = items[static_cast<std::size_t>(i)];
    const ItemText& b = items[static_cast<std::size_t>(j)];
    const char* q = p;
    if (((load_word(q) ^ a.word) & a.mask) == 0 && ((load_word(q + a.len) ^ b.word) & b.mask) == 0) {
      q += a.len + b.len;
      // The field as the generator writes it, five characters wide (" d.dd", "-d.dd" or
      // "dd.dd") and then the line end, read in one word without a branch on its bytes:
      // the sign or blank in front is random, and a branch on it would miss half the time.
      {
        const std::uint64_t w = load_word(q);
        const auto byte = [w](int n) { return static_cast<unsigned>(w >> (8 * n)) & 0xFF; };
        const unsigned b0 = byte(0), d0 = b0 - '0', d1 = byte(1) - '0', d3 = byte(3) - '0', d4 = byte(4) - '0';
        const bool lead_digit = d0 < 10, minus = b0 == '-';
        const bool crlf = byte(5) == '\r' && byte(6) == '\n', lf = byte(5) == '\n';
        const bool ok = (lead_digit | minus | (b0 == ' ')) & (d1 < 10) & (byte(2) == '.') & (d3 < 10) & (d4 < 10) & (crlf | lf);
        if (ok) {
          const unsigned v = d0 * 1000 * lead_digit + d1 * 100 + d3 * 10 + d4;
          // The sign goes into the sign bit, which for -0.00 gives -0.0 as the text says.
          const auto bits = std::bit_cast<std::uint64_t>(hundredths[v]) | std::uint64_t{minus} << 63;
          store(std::bit_cast<double>(bits));
          p = q + 6 + crlf;
          continue;
        }
      }
      while (*q == ' ') ++q;
      const bool neg = *q == '-';
      q += neg;
      int v;
      if (digit(q[0]) && q[1] == '.' && digit(q[2]) && digit(q[3])) {
        v = (q[0] - '0') * 100 + (q[2] - '0') * 10 + (q[3] - '0');
        q += 4;
      } else if (digit(q[0]) && digit(q[1]) && q[2] == '.' && digit(q[3]) && digit(q[4])) {
        v = (q[0] - '0') * 1000 + (q[1] - '0') * 100 + (q[3] - '0') * 10 + (q[4] - '0');
        q += 5;
      } else {
        v = -1;
      }
      q += *q == '\r';
      if (v >= 0 && *q == '\n') {
        store(neg ? -hundredths[v] : hundredths[v]);
        p = q + 1;
        continue;
      }
    }
    if (!slow(true)) return r;
  }
  r.ok = true;
  return r;
}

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
  explicit Parsers(unsigned threads) {
    for (unsigned k = 0; k < threads; ++k) {
      if (!pool_.start([this] { work(); })) break;
    }
  }
  ~Parsers() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    work_cv_.notify_all();
    pool_.join();
  }
  Parsers(const Parsers&) = delete;
  Parsers& operator=(const Parsers&) = delete;

  void add(Job* j) {
    if (pool_.size() == 0) return parse(j);
    {
      std::lock_guard lock(mu_);
      todo_.push_back(j);
    }
    work_cv_.notify_one();
  }
  void wait(const Job* j) {
    std::unique_lock lock(mu_);
    done_cv_.wait(lock, [&] { return j->done; });
  }

 private:
  void work() {
    for (;;) {
      Job* j;
      {
        std::unique_lock lock(mu_);
        work_cv_.wait(lock, [&] { return stop_ || !todo_.empty(); });
        if (todo_.empty()) return;
        j = todo_.front();
        todo_.pop_front();
      }
      parse(j);
    }
  }
  void parse(Job* j) {
    const char* b = j->chunk->data();
    const ChunkResult r = parse_pairs(b, b + j->chunk->len, j->target);
    {
      std::lock_guard lock(mu_);
      j->result = r;
      j->done = true;
    }
    done_cv_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable work_cv_, done_cv_;
  std::deque<Job*> todo_;
  bool stop_ = false;
  ThreadGroup pool_;
};

// ---- The reader ----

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
  std::vector<double>& pairs() { return d_; }
  Instance take() { return Instance(std::move(w_), std::move(d_)); }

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
    return x;
  }

  const std::string& path_;
  ByteSource& src_;
  std::optional<LineReader> in_;
  std::uint64_t line_no_ = 0;
  int N_ = 0;
  std::vector<double> w_, d_;
};

Instance load_sequential(ByteSource& src, const std::string& path) {
  Loader l(path, src, 1 << 20);
  l.head();
  l.pairs_from(0);
  return l.take();
}

void touch(void* p, std::size_t bytes, unsigned threads) {
  constexpr std::size_t page = 4096;
  if (bytes < (std::size_t{64} << 20)) return;
  prefer_large_pages(p, bytes);
  if (threads < 2) return;
  ThreadGroup pool;
  for (unsigned k = 0; k < threads; ++k) {
    const std::size_t a = bytes / threads * k / page * page;
    const std::size_t b = k + 1 == threads ? bytes : bytes / threads * (k + 1) / page * page;
    auto part = [=] { std::memset(static_cast<char*>(p) + a, 0, b - a); };
    // A part no thread can be had for is touched here.
    if (!pool.start(part)) part();
  }
}

// Shortest pair line: two one-digit items, a one-digit value, blanks of one byte and the line
// end. Bounds how many pairs a number of bytes can hold.
constexpr std::uint64_t min_pair_line = 6;

Instance load_parallel(ByteSource& src, const std::string& path, const LoadTuning& tuning) {
  const unsigned threads = tuning.threads;
  const std::size_t window = 2 * static_cast<std::size_t>(threads);
  std::optional<ChunkQueue> reader;
  try {
    // A few readers copy from the page cache faster than memory takes the copies.
    reader.emplace(src, std::max<std::size_t>(tuning.chunk, 64), window + 2, std::min(threads, 4u));
  } catch (const std::system_error&) {
    // No thread to read ahead on (a process limit): nothing is read yet, so read in order.
    return load_sequential(src, path);
  }
  ChunkQueue& queue = *reader;
  ChunkSource chunks(queue);
  Loader l(path, chunks, LineReader::max_line);
  l.head();
  const int N = l.N();
  const std::uint64_t all = pair_count(N);
  std::vector<double>& d = l.pairs();
  // Sized once from what the source says it holds, so that a file claiming a huge N costs
  // no more memory than its own size; grown while the chunks come when the size is unknown.
  const std::uint64_t hint = queue.size_hint();
  const auto size = static_cast<std::size_t>(std::min(all, hint != 0 ? hint / min_pair_line + 1 : std::uint64_t{1} << 16));
  d.reserve(size);
  // Faulting in the pages of a large store is what takes its time, not zeroing them: large
  // pages where the system has them, and the capacity touched on every thread before the
  // vector zero-fills it on this one.
  touch(d.data(), size * sizeof(double), threads);
  d.resize(size);

  Chunk* c = chunks.take_rest(l.buffered());
  if (c == nullptr) {
    // The content ended while the lines were read one by one: go on that way.
    l.pairs_from(0);
    return l.take();
  }

  const std::vector<ItemText> items = item_texts(N);
  static const Hundredths hundredths;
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
        d.resize(static_cast<std::size_t>(std::min(all, want)));
      }
    }
    jobs.push_back({c, PairTarget{N, &items, &hundredths, d.data(), d.size()}, {}, !ok});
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

Instance load(ByteSource& src, const std::string& path) {
  LoadTuning t = default_load_tuning();
  // A text of a few chunks is read sooner than threads are started for it.
  const std::uint64_t size = src.size_hint();
  if (size != 0 && size < 4 * t.chunk) t.threads = 0;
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
