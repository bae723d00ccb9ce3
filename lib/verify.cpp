#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <instgen/instance.hpp>
#include <instgen/text.hpp>
#include <instgen/verify.hpp>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "generator/run.hpp"
#include "lib/line_end.hpp"
#include "lib/quote.hpp"
#include "lib/verify_pieces.hpp"
#include "platform/sink.hpp"
#include "platform/threads.hpp"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace instgen {

namespace {

// Longest piece of a line kept for the report.
constexpr std::size_t shown_max = 96;

// The line ends among n bytes. Where the compiler turns std::count into vector code (x86-64,
// ARM) that is fastest. WebAssembly gets no such code: with its vector instructions, sixteen
// bytes are compared at once, each '\n' counting one in its lane for up to 255 blocks before
// the lanes are added; without them, eight bytes at a time in a word (a byte that is '\n'
// becomes a high bit, and the high bits are counted).
std::uint64_t count_newlines(const char* p, std::size_t n) {
#if defined(__wasm_simd128__)
  const v128_t nl = wasm_i8x16_splat('\n');
  std::uint64_t lines = 0;
  std::size_t i = 0;
  while (n - i >= 16) {
    const std::size_t blocks = std::min<std::size_t>((n - i) / 16, 255);
    v128_t in_lane = wasm_i8x16_splat(0);
    for (std::size_t b = 0; b < blocks; ++b, i += 16)
      in_lane = wasm_i8x16_sub(in_lane, wasm_i8x16_eq(wasm_v128_load(p + i), nl));
    const v128_t sums = wasm_u32x4_extadd_pairwise_u16x8(wasm_u16x8_extadd_pairwise_u8x16(in_lane));
    lines += static_cast<std::uint64_t>(wasm_u32x4_extract_lane(sums, 0)) +
             wasm_u32x4_extract_lane(sums, 1) + wasm_u32x4_extract_lane(sums, 2) +
             wasm_u32x4_extract_lane(sums, 3);
  }
  return lines + static_cast<std::uint64_t>(std::count(p + i, p + n, '\n'));
#elif defined(__wasm__)
  constexpr std::uint64_t ones = 0x0101010101010101u, high = 0x8080808080808080u;
  std::uint64_t lines = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    const std::uint64_t x = w ^ (ones * '\n');  // zero bytes where w has '\n'
    // High bit of each byte set when that byte of x is zero, and of no other byte.
    const std::uint64_t zero = ~(((x & ~high) + ~high) | x) & high;
    lines += static_cast<std::uint64_t>(__builtin_popcountll(zero));
  }
  return lines + static_cast<std::uint64_t>(std::count(p + i, p + n, '\n'));
#else
  return static_cast<std::uint64_t>(std::count(p, p + n, '\n'));
#endif
}

// Ends the comparison once a fault is fully described.
struct Stop {};

// A line of the report, shown without its line end unless the line end is all that tells it
// from `other`, the line it is compared with: then both are shown whole, CR and LF included.
std::string show(std::string_view s, std::string_view other, Eol eol) {
  const std::string_view bare = without_line_end(s, eol);
  return quoted(bare == without_line_end(other, eol) ? s : bare, shown_max);
}

// A sink fed with the expected text that compares it with the file as it arrives.
class Comparator : public Sink {
 public:
  explicit Comparator(ByteSource& file) : file_(file), buf_(1 << 20) {}

  // The line end the file uses, from its first line; CR LF when it has none.
  Eol sniff_eol() {
    while (fend_ < line_end_probe && refill_more()) {
      if (std::memchr(buf_.data(), '\n', fend_) != nullptr) break;
    }
    const void* nl = std::memchr(buf_.data(), '\n', fend_);
    if (nl == nullptr) return Eol::crlf;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(nl) - buf_.data());
    return at > 0 && buf_[at - 1] == '\r' ? Eol::crlf : Eol::lf;
  }

  void write(const char* data, std::size_t n) override {
    if (state_ == collecting) return collect(data, n);
    while (n > 0) {
      if (fpos_ == fend_ && !refill()) {
        // The file ends inside the expected text.
        fault_ = Verdict::truncated;
        found_ = cur_;
        exp_ = cur_;
        state_ = collecting;
        return collect(data, n);
      }
      const std::size_t k = std::min(n, fend_ - fpos_);
      const char* f = buf_.data() + fpos_;
      if (std::memcmp(data, f, k) == 0) {
        matched(data, k);
        data += k;
        n -= k;
        fpos_ += k;
        continue;
      }
      std::size_t same = 0;
      while (data[same] == f[same]) ++same;
      matched(data, same);
      fpos_ += same;
      fault_ = Verdict::differs;
      exp_ = cur_;
      found_ = cur_;
      collect_found();
      state_ = collecting;
      return collect(data + same, n - same);
    }
  }

  // After a whole copy was fed: true when the file ends here too.
  bool file_ends() { return fpos_ == fend_ && !refill(); }

  // After the expected text ran out while describing a fault.
  void end_of_expected() {
    if (state_ == collecting) state_ = done;
  }

  // The file goes on past the end of the expected text (which ended at a line start).
  void extra_after_end() {
    fault_ = Verdict::differs;
    found_.clear();
    collect_found();
    state_ = done;
  }

  bool faulted() const { return state_ != comparing; }
  Verdict::Kind fault() const { return fault_; }
  std::uint64_t line() const { return line_; }
  const std::string& expected_line() const { return exp_; }
  const std::string& found_line() const { return found_; }
  bool found_at_end() const { return found_end_; }

 private:
  enum State { comparing, collecting, done };

  bool refill() {
    fpos_ = fend_ = 0;
    return refill_more();
  }
  bool refill_more() {
    if (feof_ || fend_ == buf_.size()) return false;
    const std::size_t k = file_.read(buf_.data() + fend_, buf_.size() - fend_);
    if (k == 0) feof_ = true;
    fend_ += k;
    return k != 0;
  }

  // Bytes equal in both: count the lines and keep the current line's start for the report.
  void matched(const char* p, std::size_t k) {
    if (k == 0) return;
    line_ += count_newlines(p, k);
    constexpr std::size_t cap = shown_max + 1;
    const std::string_view seen(p, k);
    if (const auto nl = seen.rfind('\n'); nl != std::string_view::npos) {
      const char* from = p + nl + 1;
      cur_.assign(from, std::min<std::size_t>(static_cast<std::size_t>(p + k - from), cap));
    } else {
      cur_.append(p, std::min(k, cap - std::min(cur_.size(), cap)));
    }
  }

  // The rest of the file's line at the fault.
  void collect_found() {
    for (;;) {
      if (fpos_ == fend_ && !refill()) {
        found_end_ = true;
        return;
      }
      const char* f = buf_.data() + fpos_;
      const std::size_t avail = fend_ - fpos_;
      const void* nl = std::memchr(f, '\n', avail);
      const std::size_t k =
          nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - f) + 1 : avail;
      found_.append(f, std::min(k, shown_max + 2));
      fpos_ += k;
      if (nl != nullptr || found_.size() > shown_max) return;
    }
  }

  // The rest of the expected line at the fault; stops the generation when it is complete.
  void collect(const char* data, std::size_t n) {
    const void* nl = std::memchr(data, '\n', n);
    const std::size_t k =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - data) + 1 : n;
    exp_.append(data, std::min(k, shown_max + 2));
    if (nl != nullptr || exp_.size() > shown_max) {
      state_ = done;
      throw Stop{};
    }
  }

  ByteSource& file_;
  std::vector<char> buf_;
  std::size_t fpos_ = 0, fend_ = 0;
  bool feof_ = false;
  State state_ = comparing;
  Verdict::Kind fault_ = Verdict::ok;
  std::uint64_t line_ = 1;  // the line the next byte belongs to
  std::string cur_;         // that line's bytes so far
  std::string exp_, found_;
  bool found_end_ = false;
};

// Enough copies to recognise any file appended to by repeated runs, few enough that a huge
// file of repeats still ends.
constexpr int max_copies = 1000;

// The line end of a file read by position, as Comparator::sniff_eol tells it; nothing when
// the file cannot be read so.
std::optional<Eol> eol_at_start(ByteSource& file) {
  char head[line_end_probe];
  std::string_view start;
  if (const auto whole = file.contents()) {
    start = std::string_view(whole->data(), std::min(whole->size(), line_end_probe));
  } else {
    const std::ptrdiff_t n = file.read_at(head, sizeof head, 0);
    if (n < 0) return std::nullopt;
    start = std::string_view(head, static_cast<std::size_t>(n));
  }
  return eol_of_head(start);
}

// Whether a file read by position holds exactly one copy of the text, found by formatting
// and comparing the chunks on every thread at once: each chunk is compared at the offset the
// chunks before it end at, known as soon as they are formatted. Says nothing of where a
// difference lies; the sequential comparison, which does, runs only for a file that differs.
bool holds_text_once(ByteSource& file, const InstanceText& text, unsigned threads) {
  const std::size_t n = text.chunks();
  const std::size_t room = text.largest_capacity();
  std::mutex mu;
  std::condition_variable cv;
  std::size_t next = 0;                  // the next chunk to take
  std::vector<std::uint64_t> len(n, 0);  // of each chunk formatted
  std::vector<char> formatted(n, 0);
  std::size_t known = 0;        // chunks before this one all formatted
  std::uint64_t known_end = 0;  // where they end
  std::vector<std::uint64_t> start(n, 0);
  bool differs = false;
  // The file's bytes where they lie when the source has them so, else copies read by position.
  const std::optional<std::span<const char>> whole = file.contents();
  auto worker = [&] {
    std::vector<char> mine, theirs;
    try {
      mine.resize(room);
      if (!whole) theirs.resize(room);
    } catch (const std::bad_alloc&) {
      // This thread takes no chunk; the others, or the sequential comparison, do the work.
      return;
    }
    try {
      for (;;) {
        std::size_t c;
        {
          std::lock_guard lock(mu);
          if (differs || next == n) return;
          c = next++;
        }
        const std::size_t k = text.format(c, mine.data());
        std::uint64_t at;
        {
          std::unique_lock lock(mu);
          len[c] = k;
          formatted[c] = 1;
          for (; known < n && formatted[known] != 0; ++known) {
            start[known] = known_end;
            known_end += len[known];
          }
          cv.notify_all();
          cv.wait(lock, [&] { return differs || known > c; });
          if (differs) return;
          at = start[c];
        }
        const char* f = nullptr;
        std::size_t got = 0;
        if (whole) {
          got = at < whole->size()
                    ? static_cast<std::size_t>(std::min<std::uint64_t>(k, whole->size() - at))
                    : 0;
          f = whole->data() + at;
        } else {
          while (got < k) {
            const std::ptrdiff_t r = file.read_at(theirs.data() + got, k - got, at + got);
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
          }
          f = theirs.data();
        }
        if (got != k || std::memcmp(mine.data(), f, k) != 0) {
          std::lock_guard lock(mu);
          differs = true;
          cv.notify_all();
          return;
        }
      }
    } catch (...) {
      // A read that fails: the sequential comparison meets it again and reports it.
      std::lock_guard lock(mu);
      differs = true;
      cv.notify_all();
    }
  };
  run_parallel(std::max(threads, 1u), worker);
  if (differs || known != n) return false;
  if (whole) return known_end == whole->size();
  char after;
  return file.read_at(&after, 1, known_end) == 0;
}

// A plain file that holds the instance once, as nearly every file checked does, is compared
// on every thread; anything else as a stream (compare_copies), which also says what differs
// and where. Nothing unless the file is such a file.
[[gnu::noinline]] std::optional<Verdict> verify_at_once(
    ByteSource& file, int tt, const std::function<const SeriesText&(Eol)>& generator,
    unsigned threads, std::optional<Eol> required) {
  const auto eol = required ? required : eol_at_start(file);
  if (!eol) return std::nullopt;
  const SeriesText& g = generator(*eol);
  if (!holds_text_once(file, g.text(tt), threads)) return std::nullopt;
  return one_copy(g);
}

// The sequential comparison in two steps, each out of line: the reads happen in the first
// alone. Where a read suspends the whole stack (WebAssembly reading a file from JavaScript),
// every function on it is resumed at each read, so what is on it is kept to the loop.
struct Compared {
  int copies = 0;                  // whole copies compared
  std::uint64_t copy_start = 1;    // first line of the copy being compared
  std::optional<Verdict> corrupt;  // the verdict on compressed data that is not well formed
};

[[gnu::noinline]] Compared compare_copies(Comparator& cmp, const InstanceText& text,
                                          unsigned threads) {
  Compared c;
  for (;;) {
    c.copy_start = cmp.line();
    try {
      write_text(text, cmp, threads);
    } catch (const Stop&) {
    } catch (const DataError& d) {
      Verdict v;
      v.kind = Verdict::differs;
      v.line = cmp.line();
      v.message = "corrupt compressed data at line " + std::to_string(v.line) + ": " + d.what();
      c.corrupt = std::move(v);
      return c;
    }
    cmp.end_of_expected();
    if (cmp.faulted()) break;
    ++c.copies;
    if (cmp.file_ends()) break;
    if (c.copies == max_copies) {
      cmp.extra_after_end();
      break;
    }
  }
  return c;
}

[[gnu::noinline]] Verdict describe(const Comparator& cmp, const Compared& c, Eol eol,
                                   const ByteSource& file) {
  Verdict v;
  v.copies = c.copies;
  const std::uint64_t copy_start = c.copy_start;
  const std::string after = v.copies == 0
                                ? ""
                                : " (after " + std::to_string(v.copies) +
                                      (v.copies == 1 ? " complete copy)" : " complete copies)");
  v.line = cmp.line();
  if (!cmp.faulted()) {
    if (file.cut_short()) {
      v.kind = Verdict::truncated;
      v.message =
          "truncated: the compressed stream ends early, after line " + std::to_string(v.line - 1);
    } else if (v.copies == 1) {
      v.kind = Verdict::ok;
      v.message = "OK";
    } else {
      v.kind = Verdict::repeated;
      v.message = "holds " + std::to_string(v.copies) + " copies";
    }
    return v;
  }
  v.kind = cmp.fault();
  const std::string exp = cmp.expected_line().empty()
                              ? "end of file"
                              : show(cmp.expected_line(), cmp.found_line(), eol);
  if (v.kind == Verdict::truncated) {
    const std::string found =
        cmp.found_line().empty()
            ? "end of file"
            : show(cmp.found_line(), cmp.expected_line(), eol) + " and end of file";
    v.message =
        "truncated at line " + std::to_string(v.line) + ": expected " + exp + ", found " + found;
    if (file.cut_short()) v.message += " (the compressed stream ends early)";
  } else {
    const std::string found =
        cmp.found_line().empty() ? "end of file" : show(cmp.found_line(), cmp.expected_line(), eol);
    // Something other than a further copy after a complete one.
    const std::string exp_or_end = v.copies > 0 && v.line == copy_start ? "end of file" : exp;
    v.message = "differs at line " + std::to_string(v.line) + ": expected " + exp_or_end +
                ", found " + found;
  }
  v.message += after;
  return v;
}

}  // namespace

Eol eol_of_head(std::string_view head) {
  const std::size_t at = head.substr(0, line_end_probe).find('\n');
  if (at == std::string_view::npos) return Eol::crlf;
  return at > 0 && head[at - 1] == '\r' ? Eol::crlf : Eol::lf;
}

std::optional<Expected> expected_for(const std::string& path, const Overrides& over) {
  const auto name = parse_instance_name(path);
  // What is not given comes from the name, so without a name everything must be given.
  if (!name && !(over.type && over.N && over.tt)) return std::nullopt;
  Expected e{};
  e.type = over.type ? *over.type : name->type;
  e.N = over.N ? *over.N : name->N;
  e.tt = over.tt ? *over.tt : name->tt;
  if (over.seed)
    e.seed = *over.seed;
  else if (name && !over.N)
    e.seed = name->seed;
  else
    e.seed = static_cast<std::uint32_t>(e.N);
  // A name may carry any N; only those the generator makes stand for an instance.
  if (e.N < min_n || e.N > max_n) return std::nullopt;
  return e;
}

Verdict verify(ByteSource& file, const Expected& e, unsigned threads) {
  std::optional<SeriesText> g;
  auto make = [&](Eol eol) -> const SeriesText& { return g.emplace(e.type, e.N, e.seed, eol); };
  return verify(file, e.tt, make, threads, e.eol);
}

Verdict verify(ByteSource& file, int tt, const std::function<const SeriesText&(Eol)>& generator,
               unsigned threads, std::optional<Eol> required) {
  if (auto v = verify_at_once(file, tt, generator, threads, required)) return *std::move(v);
  Comparator cmp(file);
  const SeriesText& g = generator(required ? *required : cmp.sniff_eol());
  const InstanceText text = g.text(tt);
  const Compared c = compare_copies(cmp, text, threads);
  if (c.corrupt) return *c.corrupt;
  return describe(cmp, c, g.eol(), file);
}

namespace {

Verdict unreadable(const IoError& io) {
  Verdict v;
  v.kind = Verdict::unreadable;
  v.message = io.reason();
  v.error = io.error();
  return v;
}

// The verdict on decompressed content, with a compressed stream that is not well formed
// reported as such; an IoError is the caller's.
Verdict verify_decoded(std::unique_ptr<ByteSource> src, const Expected& e, unsigned threads) {
  try {
    return verify(*src, e, threads);
  } catch (const DataError& d) {
    Verdict v;
    v.kind = Verdict::differs;
    v.message = std::string("not a valid compressed file: ") + d.what();
    return v;
  }
}

Verdict verify_file(const std::string& path, const Expected& e, unsigned threads,
                    const std::atomic<bool>* stop) {
  Verdict v;
  // A run appending to the file ended before the instance was complete, or is still at it:
  // what follows the recorded size is part of a copy, which the next run appending cuts off.
  AppendRecord record;
  if (path != "-") record = append_record(path);
  switch (record.kind) {
    case AppendRecord::unfinished:
      v.kind = Verdict::differs;
      v.message = std::string(unfinished_append_text) +
                  ": a run appending to it did not finish; the next one cuts it back to " +
                  std::to_string(record.size) + " bytes";
      return v;
    case AppendRecord::live:
      v.kind = Verdict::differs;
      v.message = std::string(live_append_text);
      if (record.pid > 0) v.message += " (pid " + std::to_string(record.pid) + ")";
      return v;
    case AppendRecord::none:
    case AppendRecord::stale:
      break;
  }
  try {
    v = verify_decoded(stop != nullptr ? open_source(path, *stop) : open_source(path), e, threads);
    if (record.kind == AppendRecord::stale)
      v.message +=
          "; the append record beside it is stale (it names a file removed or replaced since)";
    return v;
  } catch (const IoError& io) {
    return unreadable(io);
  }
}

void verify_files(const std::vector<std::string>& paths,
                  const std::vector<std::optional<Expected>>& expected, unsigned jobs,
                  const std::function<void(std::size_t, const Verdict&)>& report,
                  const std::atomic<bool>* stop) {
  const std::size_t n = paths.size();
  if (n == 0) return;
  const JobSplit split = split_jobs(jobs, n);
  std::size_t next = 0;
  struct Checked {
    std::size_t k;
    Verdict v;
  };
  ordered_parallel(
      split.files, n,
      [&]() -> std::optional<std::size_t> {
        if (next == n || (stop != nullptr && stop->load(std::memory_order_relaxed)))
          return std::nullopt;
        return next++;
      },
      [&](std::size_t k) {
        Checked c{k, {}};
        if (expected[k]) {
          c.v = verify_file(paths[k], *expected[k], split.threads_per_file, stop);
        } else {
          c.v.kind = Verdict::unreadable;
          c.v.message = not_an_instance_name;
          // A name that stands for nothing, of a file that is not there either: what is wrong
          // first is that it is missing.
          std::error_code ec;
          if (paths[k] != "-" && std::filesystem::status(paths[k], ec).type() ==
                                     std::filesystem::file_type::not_found) {
            c.v.message = ec.message();
            c.v.error = ec.value();
          }
        }
        return c;
      },
      [&](const Checked& c) { report(c.k, c.v); });
}

}  // namespace

Verdict verify_file(const std::string& path, const Expected& e, unsigned threads) {
  return verify_file(path, e, threads, nullptr);
}

Verdict verify_source(std::unique_ptr<ByteSource> raw, const std::string& name, const Expected& e,
                      unsigned threads) {
  try {
    return verify_decoded(decoding_source(std::move(raw), name), e, threads);
  } catch (const IoError& io) {
    return unreadable(io);
  }
}

void verify_files(const std::vector<std::string>& paths,
                  const std::vector<std::optional<Expected>>& expected, unsigned jobs,
                  const std::function<void(std::size_t, const Verdict&)>& report) {
  verify_files(paths, expected, jobs, report, nullptr);
}

void verify_files(const std::vector<std::string>& paths,
                  const std::vector<std::optional<Expected>>& expected, unsigned jobs,
                  const std::function<void(std::size_t, const Verdict&)>& report,
                  const std::atomic<bool>& stop) {
  verify_files(paths, expected, jobs, report, &stop);
}

}  // namespace instgen
