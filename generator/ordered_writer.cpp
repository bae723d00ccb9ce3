#include <instgen/text.hpp>

#include "generator/text.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "platform/ring.hpp"
#include "platform/threads.hpp"

namespace instgen {

namespace {

// Into a regular file, chunks are formatted one after another into one buffer and go out in
// whole units; what a write leaves waits where it is for the next chunk to complete a unit.
//
// The buffer is a ring mapped twice where the system has one (platform/ring.hpp): a chunk
// formatted past its end lands at its start, and nothing is ever moved. Where not, a plain
// buffer, and what a write leaves moves to the front when the next chunk does not fit behind
// it: with four units one chunk in three does, with two and a half almost every other, while
// a MiB still stays in a core's cache between formatting and writing.
constexpr std::size_t aligned_buffer = 4 * file_write_unit;

// The last unit boundary of the file at or before its offset `end`.
std::uint64_t unit_floor(std::uint64_t end) { return end - end % file_write_unit; }

// A ring of whole units for the text's largest chunk and `more` units beyond it.
std::size_t ring_size(const InstanceText& text, std::size_t more) {
  return ((text.largest_capacity() + file_write_unit - 1) / file_write_unit + more) *
         file_write_unit;
}

// Writes the whole units of buf[start, start + held), the bytes from file offset `pos` on (or
// all of them where `aligned` is false), and advances past them.
void write_units(Sink& sink, const char* buf, std::uint64_t& pos, std::size_t& start,
                 std::size_t& held, bool aligned) {
  const std::uint64_t end = pos + held;
  const std::uint64_t boundary = aligned ? unit_floor(end) : end;
  if (boundary <= pos) return;
  const auto n = static_cast<std::size_t>(boundary - pos);
  sink.write(buf + start, n);
  pos = boundary;
  start += n;
  held -= n;
}

// The ring holds what a write leaves (under a unit) and the largest chunk behind it. Its
// offsets follow the file's modulo a unit, so that every write starts on a page.
void write_through_ring(const InstanceText& text, Sink& sink, MirroredRing& ring,
                        std::uint64_t at) {
  char* const buf = ring.data();
  const std::size_t size = ring.size();
  std::uint64_t pos = at;
  std::size_t start = static_cast<std::size_t>(at % file_write_unit), held = 0;
  for (std::size_t c = 0; c < text.chunks(); ++c) {
    held += text.format(c, buf + start + held);
    write_units(sink, buf, pos, start, held, true);
    if (start >= size) start -= size;  // the same bytes, seen in the first mapping
  }
  if (held > 0) sink.write(buf + start, held);
}

}  // namespace

void write_on_this_thread(const InstanceText& text, Sink& sink, bool ring_allowed) {
  // Where the sink knows nothing of a file, each chunk goes out as it is formatted.
  const std::optional<std::uint64_t> at = sink.position();
  if (at && ring_allowed) {
    MirroredRing ring(ring_size(text, 1));
    if (ring.data() != nullptr) return write_through_ring(text, sink, ring, *at);
  }
  const std::size_t largest = text.largest_capacity();
  std::vector<char> buf(at ? std::max(largest + file_write_unit, aligned_buffer) : largest);
  std::uint64_t pos = at.value_or(0);  // in the file, of buf[start]
  std::size_t start = 0, held = 0;     // buf[start, start + held) is formatted, not yet written
  for (std::size_t c = 0; c < text.chunks(); ++c) {
    if (start + held + text.capacity(c) > buf.size()) {
      if (held > 0) std::memmove(buf.data(), buf.data() + start, held);
      start = 0;
    }
    held += text.format(c, buf.data() + start + held);
    write_units(sink, buf.data(), pos, start, held, at.has_value());
  }
  if (held > 0) sink.write(buf.data() + start, held);
}

namespace {

// The ring of write_formatted_ahead(): one thread formats the chunks in order into it, the
// thread that calls write_all() writes them behind it in whole units. Both count bytes from
// the start of the text; byte k lives at ring offset (start + k) % size, start being the
// file's offset modulo a unit, so that every write starts on a page.
class FormattedAhead {
 public:
  FormattedAhead(const InstanceText& text, MirroredRing& ring, std::uint64_t at)
      : text_(text),
        buf_(ring.data()),
        size_(ring.size()),
        at_(at),
        start_(static_cast<std::size_t>(at % file_write_unit)) {}

  // The formatting thread. A chunk is formatted once the bytes it may store over (its
  // capacity) have all been written.
  void format_all() noexcept {
    std::uint64_t end = 0;  // formatted, this thread's own count
    for (std::size_t c = 0; c < text_.chunks(); ++c) {
      const std::size_t capacity = text_.capacity(c);
      {
        std::unique_lock lock(mu_);
        space_.wait(lock, [&] { return stop_ || end + capacity <= written_ + size_; });
        if (stop_) return;
      }
      try {
        end += text_.format(c, buf_ + static_cast<std::size_t>((start_ + end) % size_));
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      std::lock_guard lock(mu_);
      formatted_ = end;
      if (c + 1 == text_.chunks()) finished_ = true;
      data_.notify_one();
    }
  }

  // Writes whole units as they are formatted and the rest at the end, then tells the
  // formatting thread to stop, on every path.
  void write_all(Sink& sink) {
    struct StopFormatting {
      FormattedAhead& ahead;
      ~StopFormatting() { ahead.fail(nullptr); }
    } stop_formatting{*this};
    std::uint64_t done = 0;  // written, this thread's own count
    for (;;) {
      std::uint64_t to;
      bool last;
      {
        std::unique_lock lock(mu_);
        data_.wait(lock, [&] { return stop_ || finished_ || units_to(formatted_) > done; });
        if (stop_) return;
        last = finished_;
        to = last ? formatted_ : units_to(formatted_);
      }
      if (to > done) {
        // At most the whole ring, and whole in the second mapping where it runs over the end.
        sink.write(buf_ + static_cast<std::size_t>((start_ + done) % size_),
                   static_cast<std::size_t>(to - done));
        done = to;
        std::lock_guard lock(mu_);
        written_ = done;
        space_.notify_one();
      }
      if (last) return;
    }
  }

  // After the formatting thread has been joined: its failure, rethrown.
  void rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  // Of the first `end` bytes, those up to the last unit boundary of the file they complete.
  std::uint64_t units_to(std::uint64_t end) const {
    const std::uint64_t boundary = unit_floor(at_ + end);
    return boundary > at_ ? boundary - at_ : 0;
  }
  // Stops both threads; e is the formatting thread's failure, or null when writing stops.
  void fail(std::exception_ptr e) noexcept {
    std::lock_guard lock(mu_);
    if (e && !error_) error_ = e;
    stop_ = true;
    space_.notify_one();
    data_.notify_one();
  }

  const InstanceText& text_;
  char* const buf_;
  const std::size_t size_;
  const std::uint64_t at_;
  const std::size_t start_;  // the ring offset of the text's first byte
  std::mutex mu_;
  std::condition_variable space_, data_;
  std::uint64_t formatted_ = 0, written_ = 0;
  bool finished_ = false, stop_ = false;
  std::exception_ptr error_;
};

}  // namespace

bool write_formatted_ahead(const InstanceText& text, Sink& sink) {
  const std::optional<std::uint64_t> at = sink.position();
  if (!at || text.chunks() <= 2) return false;
  // The largest chunk, and room ahead of the writer for 2 MiB more.
  constexpr std::size_t ahead_units = 8;
  MirroredRing ring(ring_size(text, ahead_units));
  if (ring.data() == nullptr) return false;
  FormattedAhead ahead(text, ring, *at);
  ThreadGroup formatter;
  if (!formatter.start([&] { ahead.format_all(); })) return false;
  ahead.write_all(sink);
  formatter.join();
  ahead.rethrow();
  return true;
}

namespace {

// Chunk c goes to slot c % size(). Each slot has its own condition variable, waited on by at
// most the worker that will fill it and the writer, so a finished chunk wakes one thread, not
// the whole pool.
struct Slot {
  std::unique_ptr<char[]> buf;
  std::size_t len = 0;
  std::size_t chunk = 0;
  bool ready = false;
  std::condition_variable cv;
};

// The text's chunks formatted by workers into a ring of slots and written, in order, by the
// thread that calls write_all().
class ChunkRing {
 public:
  // Every buffer is had before any thread starts, so that a worker never allocates, and
  // memory that runs short costs slots and workers rather than the run. Any number of slots
  // works: the chunk the writer waits for always has its slot.
  ChunkRing(const InstanceText& text, std::size_t slots) : text_(text), slots_(slots) {
    const std::size_t cap = text.largest_capacity();
    try {
      for (; size_ < slots_.size(); ++size_) slots_[size_].buf.reset(new char[cap]);
    } catch (const std::bad_alloc&) {
    }
  }
  std::size_t size() const { return size_; }

  // A worker: formats the chunks it takes until none are left or the writing stops.
  void work() {
    const std::size_t n = text_.chunks();
    for (;;) {
      std::size_t c;
      Slot* s;
      {
        std::unique_lock lock(mu_);
        if (stop_ || next_ == n) return;
        c = next_++;
        s = &slots_[c % size_];
        // The slot is free once the chunk that used it before has been written.
        s->cv.wait(lock, [&] { return stop_ || c < written_ + size_; });
        if (stop_) return;
      }
      try {
        s->len = text_.format(c, s->buf.get());
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      std::lock_guard lock(mu_);
      s->chunk = c;
      s->ready = true;
      s->cv.notify_all();
    }
  }

  // Writes each chunk as its slot fills, and then tells the workers to stop, on every path.
  void write_all(Sink& sink) {
    struct StopWorkers {
      ChunkRing& ring;
      ~StopWorkers() { ring.stop(); }
    } stop_workers{*this};
    for (std::size_t c = 0; c < text_.chunks(); ++c) {
      Slot& s = slots_[c % size_];
      {
        std::unique_lock lock(mu_);
        s.cv.wait(lock, [&] { return stop_ || (s.ready && s.chunk == c); });
        if (stop_) return;
      }
      try {
        sink.write(s.buf.get(), s.len);
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      std::lock_guard lock(mu_);
      s.ready = false;
      ++written_;
      s.cv.notify_all();
    }
  }

  // After the workers have been joined: the first failure, rethrown.
  void rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  void stop() {
    std::lock_guard lock(mu_);
    stop_ = true;
    for (auto& s : slots_) s.cv.notify_all();
  }
  void fail(std::exception_ptr e) {
    std::lock_guard lock(mu_);
    if (!error_) error_ = e;
    stop_ = true;
    for (auto& s : slots_) s.cv.notify_all();
  }

  const InstanceText& text_;
  std::vector<Slot> slots_;
  std::size_t size_ = 0;  // slots with a buffer, from the first
  std::mutex mu_;
  std::size_t next_ = 0, written_ = 0;
  bool stop_ = false;
  std::exception_ptr error_;
};

}  // namespace

void write_text(const InstanceText& text, Sink& sink, unsigned threads) {
  const std::size_t n = text.chunks();
  if (threads == 0 || n <= 2) return write_on_this_thread(text, sink);
  if (threads == 1 && write_formatted_ahead(text, sink)) return;
  // A slot for every worker's chunk, the one being written and the next ready to be.
  constexpr std::size_t slots_beyond_workers = 2;
  std::optional<ChunkRing> made(std::in_place, text,
                                std::min<std::size_t>(threads + slots_beyond_workers, n));
  if (made->size() < 2) {
    made.reset();  // what little memory it had goes to the one buffer needed then
    return write_on_this_thread(text, sink);
  }
  ChunkRing& ring = *made;
  const auto workers = static_cast<unsigned>(std::min<std::size_t>(threads, ring.size()));
  ThreadGroup pool;
  for (unsigned i = 0; i < workers; ++i) {
    if (!pool.start([&] { ring.work(); })) break;
  }
  // No worker started, so no chunk is taken: the text is written as without threads.
  if (pool.size() == 0) return write_on_this_thread(text, sink);
  ring.write_all(sink);
  pool.join();
  ring.rethrow();
}

}  // namespace instgen
