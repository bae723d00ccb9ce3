#include "lib/load/chunk_reader.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <system_error>

#include "lib/line_reader.hpp"
#include "platform/os.hpp"

namespace instgen::loading {

namespace {

// Bytes read past a span for the end of its last line, and then more at a time while that
// line goes on: most lines end within the first.
constexpr std::size_t span_overlap = 256;
constexpr std::size_t line_search_step = 4096;

}  // namespace

ChunkQueue::ChunkQueue(ByteSource& src, std::size_t chunk, std::size_t buffers, unsigned readers)
    : src_(src), chunk_(chunk) {
  // Room for a span, the rest of the line that ends it, and the bytes the line reader had
  // read ahead when the parallel part takes over (see ChunkSource::take_rest).
  cap_ = chunk + 2 * LineReader::max_line + 2 + chunk_pad;
  if (readers > 0) {
    if (const auto whole = src.contents(); whole && !whole->empty()) {
      // Nothing to read ahead and no buffers to fill: the chunks are cut from the content as
      // they are asked for, and the parsers read it where it lies.
      whole_ = *whole;
      hint_ = whole_.size();
      by_position_ = true;
      end_ = ~std::uint64_t{0};
      for (std::size_t k = 0; k < buffers + 1; ++k) {
        all_.push_back(std::make_unique<Chunk>());
        free_.push_back(all_.back().get());
      }
      return;
    }
  }
  const std::uint64_t size = src.size_hint();
  char probe;
  const bool positional = readers > 0 && size > 0 && src.read_at(&probe, 0, 0) == 0;
  if (positional) hint_ = size;
  by_position_ = positional;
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
  if (threads_.size() == 0)
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

ChunkQueue::~ChunkQueue() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  threads_.join();
}

Chunk* ChunkQueue::cut_in_place() {
  const std::uint64_t size = whole_.size();
  if (cut_at_ >= size) return nullptr;
  const char* b = whole_.data();
  const std::uint64_t start = cut_at_;
  std::uint64_t stop = size;
  bool overlong = false;
  if (size - start > chunk_) {
    // To the end of the line the span's last byte is in, as a span read by position ends.
    const std::uint64_t from = start + chunk_ - 1;
    const std::uint64_t limit = std::min<std::uint64_t>(size, from + LineReader::max_line + 2);
    if (const void* nl = std::memchr(b + from, '\n', static_cast<std::size_t>(limit - from))) {
      stop = static_cast<std::uint64_t>(static_cast<const char*>(nl) - b) + 1;
    } else {
      // A line longer than a line may be: refused, and this chunk holds enough of it to show
      // so. Nothing after it is cut.
      stop = limit;
      overlong = true;
    }
  }
  if (free_.empty()) {
    all_.push_back(std::make_unique<Chunk>());
    free_.push_back(all_.back().get());
  }
  Chunk* c = free_.back();
  free_.pop_back();
  // The parser reads a few bytes past a line end: in place only where the content has them,
  // and where the chunk ends at a line end (it stops at those bytes, whatever they are).
  if (!overlong && b[stop - 1] == '\n' && size - stop >= chunk_pad) {
    cut_at_ = stop;
    c->buf = const_cast<char*>(b);
    c->begin = static_cast<std::size_t>(start);
    c->len = static_cast<std::size_t>(stop - start);
    c->in_place = true;
    return c;
  }
  // Else a copy, with room after it, and the last chunk: the few bytes left after a line end
  // go with it, so that its one buffer is never needed twice.
  if (!overlong) stop = size;
  cut_at_ = size;
  const auto len = static_cast<std::size_t>(stop - start);
  // Room for the bytes read ahead that take_rest puts in front, as in a buffer of the readers.
  if (!tail_) tail_.reset(new char[cap_ + 2 * chunk_pad]);
  std::memcpy(tail_.get(), b + start, len);
  std::memset(tail_.get() + len, 0, chunk_pad);
  c->buf = tail_.get();
  c->begin = 0;
  c->len = len;
  c->in_place = false;
  return c;
}

Chunk* ChunkQueue::next() {
  if (!whole_.empty()) {
    std::lock_guard lock(mu_);
    return cut_in_place();
  }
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

void ChunkQueue::release(Chunk* c) {
  {
    std::lock_guard lock(mu_);
    free_.push_back(c);
  }
  cv_.notify_all();
}

std::exception_ptr ChunkQueue::error() {
  std::lock_guard lock(mu_);
  return error_at_ < end_ ? error_ : nullptr;
}

std::uint64_t ChunkQueue::size_hint() {
  std::lock_guard lock(mu_);
  return hint_;
}

bool ChunkQueue::claim(Chunk*& c, std::uint64_t& k) {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return stop_ || claimed_ >= end_ || !free_.empty(); });
  if (stop_ || claimed_ >= end_) return false;
  c = free_.back();
  free_.pop_back();
  k = claimed_++;
  return true;
}

void ChunkQueue::publish(std::uint64_t k, Chunk* c, bool last, std::exception_ptr err,
                         std::uint64_t hint) {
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

void ChunkQueue::read_stream() {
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

std::size_t ChunkQueue::fill(char* b, std::size_t n, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < n) {
    const std::ptrdiff_t r = src_.read_at(b + got, n - got, offset + got);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

bool ChunkQueue::cut_span(std::uint64_t k, Chunk& c) {
  char* b = c.buf;
  c.begin = c.len = 0;
  // Before a later span, its first byte's predecessor: whether a line starts right at it.
  const std::size_t lead = k == 0 ? 0 : 1;
  const std::uint64_t offset = k * chunk_ - lead;
  std::size_t want = lead + chunk_ + span_overlap;
  std::size_t got = fill(b, want, offset);
  bool end = got < want;
  if (got <= lead) return true;
  std::size_t start = 0;
  if (k > 0) {
    const void* nl = std::memchr(b, '\n', std::min(got, chunk_));
    // No line starts in this span: the line through it began before and is longer than the
    // span. Where a span is as long as a line may be, that line is refused, and the chunk it
    // began in holds enough of it to show so: the content ends here for the loader rather
    // than being read on to the end of that line (gigabytes of a sparse file's zeros).
    if (nl == nullptr) return got < lead + chunk_ || chunk_ >= LineReader::max_line;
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
    want = std::min(room, got + line_search_step);
    const std::size_t n = fill(b + got, want - got, offset + got);
    end = n < want - got;
    got += n;
  }
  std::memset(b + stop, 0, chunk_pad);
  c.begin = start;
  c.len = stop - start;
  return end && stop >= got;
}

void ChunkQueue::read_spans() {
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

ChunkSource::~ChunkSource() {
  if (cur_ != nullptr) q_.release(cur_);
  for (Chunk* c : replay_) q_.release(c);
}

std::size_t ChunkSource::read(char* buf, std::size_t n) {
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

Chunk* ChunkSource::take_rest(std::string_view before) {
  Chunk* c = cur_;
  if (c == nullptr) return nullptr;
  cur_ = nullptr;
  const std::size_t rest = c->len - pos_;
  if (c->in_place) {
    // The bytes read ahead are those just before, where the content lies whole.
    c->begin = c->begin + pos_ - before.size();
    c->len = before.size() + rest;
    pos_ = 0;
    return c;
  }
  char* b = c->buf;
  std::memmove(b + before.size(), c->data() + pos_, rest);
  std::memcpy(b, before.data(), before.size());
  c->begin = 0;
  c->len = before.size() + rest;
  std::memset(b + c->len, 0, chunk_pad);
  pos_ = 0;
  return c;
}

}  // namespace instgen::loading
