#include <instgen/text.hpp>

#include "generator/text.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "platform/threads.hpp"

namespace instgen {

namespace {

// Into a regular file, chunks are formatted one after another into one buffer and go out in
// whole units; what a write leaves stays in place, and moves to the front only when the next
// chunk does not fit behind it.
//
// Room for what a write leaves (under a unit) and a chunk at its largest, with some to spare.
constexpr std::size_t aligned_buffer = 5 * file_write_unit / 2;

void write_on_this_thread(const InstanceText& text, Sink& sink) {
  // Where the sink knows nothing of a file, each chunk goes out as it is formatted.
  const std::optional<std::uint64_t> at = sink.position();
  std::vector<char> buf;
  std::uint64_t pos = at.value_or(0);  // in the file, of buf[start]
  std::size_t start = 0, held = 0;     // buf[start, start + held) is formatted, not yet written
  for (std::size_t c = 0; c < text.chunks(); ++c) {
    const std::size_t cap = text.capacity(c);
    if (start + held + cap > buf.size()) {
      if (held > 0) std::memmove(buf.data(), buf.data() + start, held);
      start = 0;
      if (held + cap > buf.size()) buf.resize(std::max(held + cap, at ? aligned_buffer : cap));
    }
    held += text.format(c, buf.data() + start + held);
    const std::uint64_t end = pos + held;
    const std::uint64_t boundary = at ? end - end % file_write_unit : end;
    if (boundary <= pos) continue;
    const auto n = static_cast<std::size_t>(boundary - pos);
    sink.write(buf.data() + start, n);
    pos = boundary;
    start += n;
    held -= n;
  }
  if (held > 0) sink.write(buf.data() + start, held);
}

}  // namespace

void write_text(const InstanceText& text, Sink& sink, unsigned threads) {
  const std::size_t n = text.chunks();
  if (threads == 0 || n <= 2) return write_on_this_thread(text, sink);

  // Chunk c goes to slot c % nslots. Each slot has its own condition variable, waited on by
  // at most the worker that will fill it and the writer, so a finished chunk wakes one
  // thread, not the whole pool.
  struct Slot {
    std::unique_ptr<char[]> buf;
    std::size_t len = 0;
    std::size_t chunk = 0;
    bool ready = false;
    std::condition_variable cv;
  };
  std::size_t cap = 0;
  for (std::size_t c = 0; c < n; ++c) cap = std::max(cap, text.capacity(c));
  // Every buffer is had before any thread starts, so that a worker never allocates, and
  // memory that runs short costs slots and workers rather than the run. Any number of slots
  // works: the chunk the writer waits for always has its slot.
  std::vector<Slot> slots(std::min<std::size_t>(threads + 2, n));
  std::size_t nslots = 0;
  try {
    for (; nslots < slots.size(); ++nslots) slots[nslots].buf.reset(new char[cap]);
  } catch (const std::bad_alloc&) {
  }
  if (nslots < 2) {
    slots.clear();
    return write_on_this_thread(text, sink);
  }
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, nslots));

  std::mutex mu;
  std::size_t next = 0, written = 0;
  bool stop = false;
  std::exception_ptr error;
  auto fail = [&](std::exception_ptr e) {
    std::lock_guard lock(mu);
    if (!error) error = e;
    stop = true;
    for (auto& s : slots) s.cv.notify_all();
  };

  auto worker = [&] {
    for (;;) {
      std::size_t c;
      Slot* s;
      {
        std::unique_lock lock(mu);
        if (stop || next == n) return;
        c = next++;
        s = &slots[c % nslots];
        // The slot is free once the chunk that used it before has been written.
        s->cv.wait(lock, [&] { return stop || c < written + nslots; });
        if (stop) return;
      }
      try {
        s->len = text.format(c, s->buf.get());
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      std::lock_guard lock(mu);
      s->chunk = c;
      s->ready = true;
      s->cv.notify_all();
    }
  };

  ThreadGroup pool;
  for (unsigned i = 0; i < threads; ++i) {
    if (!pool.start(worker)) break;
  }
  // No worker started, so no chunk is taken: the text is written as without threads.
  if (pool.size() == 0) return write_on_this_thread(text, sink);
  // Whatever ends the writing below, the workers are told to stop before they are joined.
  struct StopWorkers {
    std::function<void()> stop;
    ~StopWorkers() { stop(); }
  } stop_workers{[&] {
    std::lock_guard lock(mu);
    stop = true;
    for (auto& s : slots) s.cv.notify_all();
  }};

  for (std::size_t c = 0; c < n; ++c) {
    Slot& s = slots[c % nslots];
    {
      std::unique_lock lock(mu);
      s.cv.wait(lock, [&] { return stop || (s.ready && s.chunk == c); });
      if (stop) break;
    }
    try {
      sink.write(s.buf.get(), s.len);
    } catch (...) {
      fail(std::current_exception());
      break;
    }
    std::lock_guard lock(mu);
    s.ready = false;
    ++written;
    s.cv.notify_all();
  }
  pool.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace instgen
