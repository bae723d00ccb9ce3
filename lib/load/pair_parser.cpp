#include "lib/load/pair_parser.hpp"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <instgen/type.hpp>

#include "generator/format.hpp"
#include "generator/text.hpp"
#include "lib/line_end.hpp"
#include "lib/line_reader.hpp"
#include "platform/charconv.hpp"

namespace instgen::loading {

namespace {

std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

bool digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// x with its sign bit set when `minus` (copied, as std::bit_cast would, which not every C++
// library has).
double with_sign(double x, bool minus) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits |= std::uint64_t{minus} << 63;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

}  // namespace

bool to_int(std::string_view f, long long& v) {
  if (f.empty() || f.front() == '+' || f.front() == '-') return false;
  const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
  return ec == std::errc() && end == f.data() + f.size();
}

bool to_double(std::string_view f, double& v) {
  if (f.empty()) return false;
  const auto [end, ec] = parse_fixed(f.data(), f.data() + f.size(), v);
  return ec == std::errc() && end == f.data() + f.size();
}

bool parse_pair_line(std::string_view s, long long& i, long long& j, double& x) {
  Fields g(s);
  return to_int(g.field(), i) && to_int(g.field(), j) && to_double(g.field(), x) &&
         std::isfinite(x) && g.done();
}

std::vector<ItemText> item_texts(int N) {
  std::vector<ItemText> t(static_cast<std::size_t>(N) + 1);
  for (int j = 1; j <= N; ++j) {
    char buf[16] = {};
    const std::size_t n = pair_item_text(j, fast_pair_gap, buf);
    ItemText& it = t[static_cast<std::size_t>(j)];
    std::memcpy(&it.word, buf, 8);
    it.len = static_cast<std::uint32_t>(n);
    it.mask = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
  }
  return t;
}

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
  auto store = [&](double x) {
#if defined(__cpp_lib_atomic_ref)
    std::atomic_ref<double>(values[k]).store(x, std::memory_order_relaxed);
#else
    // A C++ library without atomic_ref (libc++ before 19) is the WebAssembly build's, which
    // has no threads to race with.
    values[k] = x;
#endif
  };
  // One line read field by field; `expect` says whether it must be the pair (i, j).
  auto slow = [&](bool expect) {
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (nl == nullptr) return false;
    const auto* e = static_cast<const char*>(nl);
    // A line the one-by-one reader would refuse as too long is not taken here either: read
    // again by that reader, it is refused with its line number.
    if (static_cast<std::size_t>(e - p) + 1 >= LineReader::max_line) return false;
    long long a = 0, b = 0;
    double x = 0;
    if (!parse_pair_line(without_line_end({p, static_cast<std::size_t>(e - p) + 1}), a, b, x))
      return false;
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
    if (((load_word(q) ^ a.word) & a.mask) == 0 &&
        ((load_word(q + a.len) ^ b.word) & b.mask) == 0) {
      q += a.len + b.len;
      // The field at its narrowest, five characters (" d.dd", "-d.dd" or "dd.dd"), and then
      // the line end, read in one word without a branch on its bytes: the sign or blank in
      // front is random, and a branch on it would miss half the time.
      static_assert(narrowest_field == 5 && narrowest_field + longest_eol <= 8);
      {
        const std::uint64_t w = load_word(q);
        const auto byte = [w](int n) { return static_cast<unsigned>(w >> (8 * n)) & 0xFF; };
        const unsigned b0 = byte(0), d0 = b0 - '0', d1 = byte(1) - '0', d3 = byte(3) - '0',
                       d4 = byte(4) - '0';
        const bool lead_digit = d0 < 10, minus = b0 == '-';
        const bool crlf = byte(5) == '\r' && byte(6) == '\n', lf = byte(5) == '\n';
        const bool ok = (lead_digit | minus | (b0 == ' ')) & (d1 < 10) & (byte(2) == '.') &
                        (d3 < 10) & (d4 < 10) & (crlf | lf);
        if (ok) {
          const unsigned v = d0 * 1000 * lead_digit + d1 * 100 + d3 * 10 + d4;
          // The sign goes into the sign bit, which for -0.00 gives -0.0 as the text says.
          store(with_sign(hundredths[v], minus));
          p = q + 6 + crlf;
          continue;
        }
      }
      // Any other field of up to fast_field_digits integer digits.
      while (*q == ' ') ++q;
      const bool neg = *q == '-';
      q += neg;
      int v = 0;
      std::size_t n = 0;
      for (; n < fast_field_digits && digit(q[n]); ++n) v = v * 10 + (q[n] - '0');
      if (n > 0 && q[n] == '.' && digit(q[n + 1]) && digit(q[n + 2])) {
        v = v * 100 + (q[n + 1] - '0') * 10 + (q[n + 2] - '0');
        q += n + 3;
      } else {
        v = -1;
      }
      q += *q == '\r';
      // Blanks of any width, but not past the longest line the one-by-one reader takes.
      if (v >= 0 && *q == '\n' && static_cast<std::size_t>(q - p) + 1 < LineReader::max_line) {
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

Parsers::Parsers(unsigned threads) {
  for (unsigned k = 0; k < threads; ++k) {
    if (!pool_.start([this] { work(); })) break;
  }
}

Parsers::~Parsers() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  work_cv_.notify_all();
  pool_.join();
}

void Parsers::add(Job* j) {
  if (pool_.size() == 0) return parse(j);
  {
    std::lock_guard lock(mu_);
    todo_.push_back(j);
  }
  work_cv_.notify_one();
}

void Parsers::wait(const Job* j) {
  std::unique_lock lock(mu_);
  done_cv_.wait(lock, [&] { return j->done; });
}

void Parsers::work() {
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

void Parsers::parse(Job* j) {
  const char* b = j->chunk->data();
  const ChunkResult r = parse_pairs(b, b + j->chunk->len, j->target);
  {
    std::lock_guard lock(mu_);
    j->result = r;
    j->done = true;
  }
  done_cv_.notify_all();
}

}  // namespace instgen::loading
