#include "generator/ordered_writer.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace instgen {

void write_text(const InstanceText& text, Sink& sink, unsigned threads) {
  const std::size_t n = text.chunks();
  if (threads == 0 || n <= 2) {
    std::vector<char> buf;
    for (std::size_t c = 0; c < n; ++c) {
      buf.resize(text.capacity(c));
      sink.write(buf.data(), text.format(c, buf.data()));
    }
    return;
  }

  // Chunk c goes to slot c % nslots. Each slot has its own condition variable, waited on by
  // at most the worker that will fill it and the writer, so a finished chunk wakes one
  // thread, not the whole pool.
  struct Slot {
    std::unique_ptr<char[]> buf;
    std::size_t cap = 0, len = 0;
    std::size_t chunk = 0;
    bool ready = false;
    std::condition_variable cv;
  };
  const std::size_t nslots = std::min<std::size_t>(threads + 2, n);
  std::vector<Slot> slots(nslots);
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
        const std::size_t need = text.capacity(c);
        if (s->cap < need) {
          s->buf.reset();
          s->buf = std::make_unique<char[]>(need);
          s->cap = need;
        }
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

  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(worker);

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
  for (auto& t : pool) t.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace instgen
