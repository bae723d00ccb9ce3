#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <instgen/text.hpp>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "generator/text.hpp"
#include "platform/threads.hpp"

namespace instgen {

namespace {

// Into a regular file, chunks are formatted one after another into one buffer and go out in
// whole units; what a write leaves stays in place, and moves to the front only when the next
// chunk does not fit behind it.
//
// Room for what a write leaves (under a unit) and a chunk at its largest, and then some: the
// more room, the fewer chunks find none and first move what the last write left to the front
// (with four units one chunk in three, with two and a half almost every other), while a MiB
// still stays in a core's cache between formatting and writing.
constexpr std::size_t aligned_buffer = 4 * file_write_unit;

// Of `held` bytes whose first lands at `pos` of the file, how many go out now: up to the last
// unit boundary they reach in a file, all of them where the sink knows no file.
std::size_t ready_to_write(bool in_file, std::uint64_t pos, std::size_t held) {
  const std::uint64_t end = pos + held;
  const std::uint64_t boundary = in_file ? end - end % file_write_unit : end;
  return boundary <= pos ? 0 : static_cast<std::size_t>(boundary - pos);
}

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
    const std::size_t n = ready_to_write(at.has_value(), pos, held);
    if (n == 0) continue;
    sink.write(buf.data() + start, n);
    pos += n;
    start += n;
    held -= n;
  }
  if (held > 0) sink.write(buf.data() + start, held);
}

}  // namespace

// A file's text is cut into tasks of whole chunks, each formatted into a slot of its own by
// a worker or by the file's writer, and written by the writer in order. Into a file a task
// holds several chunks and has a unit of room before it: what the last task's writes left
// short of a boundary is moved there, so that every write still ends on a boundary at the
// cost of copying that much once a task. Elsewhere a task is one chunk, written as it is.
//
// A writer that finds its next task still being formatted does it itself, into a spare slot,
// and drops the worker's copy: a worker the system has stopped for others' work (the cores
// are shared) holds up no file by more than the writer would take on its own.
struct FormatPool::State {
  struct Slot {
    std::unique_ptr<char[]> buf;
    std::size_t len = 0;      // of the task's text, from buf[front]
    bool ready = false;       // formatted by a worker, not yet taken by the writer
    bool formatting = false;  // a worker is writing into it
    bool dropped = false;     // its writer did the task itself and takes nothing from here
  };
  struct Stream {
    Stream(const InstanceText& text, bool in_file, std::size_t per_task)
        : text(text),
          in_file(in_file),
          front(in_file ? file_write_unit : 0),
          per_task(per_task),
          tasks((text.chunks() + per_task - 1) / per_task) {}
    const InstanceText& text;
    bool in_file;
    std::size_t front;     // room before a task's text
    std::size_t per_task;  // chunks
    std::size_t tasks;
    std::vector<Slot> slots;        // task t in slots[t % slots.size()]
    std::unique_ptr<char[]> spare;  // for a task the writer does itself in place of a worker
    // Under the pool's lock:
    std::size_t taken = 0;     // tasks handed to a worker or to the writer
    std::size_t released = 0;  // tasks whose slot is free again
    unsigned busy = 0;         // workers formatting a task of this stream
    bool closed = false;       // no more tasks are handed out
    std::exception_ptr error;
    std::condition_variable cv;  // a task formatted, or the stream's last worker gone

    std::size_t first_chunk(std::size_t t) const { return t * per_task; }
    std::size_t end_chunk(std::size_t t) const {
      return std::min(text.chunks(), (t + 1) * per_task);
    }
    std::size_t format(std::size_t t, char* out) const {
      std::size_t len = 0;
      for (std::size_t c = first_chunk(t); c < end_chunk(t); ++c) len += text.format(c, out + len);
      return len;
    }
  };

  State(unsigned workers, unsigned files) : files(std::max(1u, files)) {
    for (unsigned i = 0; i < workers; ++i) {
      if (!threads.start([this] { work(); })) break;
    }
  }
  ~State() {
    {
      std::lock_guard lock(mu);
      stop = true;
    }
    work_cv.notify_all();
    threads.join();
  }

  // The stream whose writer is least far ahead of its workers, of those with a task to hand
  // out and a slot free for it.
  Stream* pick() const {
    Stream* best = nullptr;
    for (Stream* s : streams) {
      if (s->closed || s->taken == s->tasks || s->taken >= s->released + s->slots.size() ||
          s->slots[s->taken % s->slots.size()].formatting)
        continue;
      if (best == nullptr || s->taken - s->released < best->taken - best->released) best = s;
    }
    return best;
  }

  void work() {
    std::unique_lock lock(mu);
    for (;;) {
      Stream* s = nullptr;
      work_cv.wait(lock, [&] { return stop || (s = pick()) != nullptr; });
      if (stop) return;
      const std::size_t t = s->taken++;
      ++s->busy;
      Slot& slot = s->slots[t % s->slots.size()];
      slot.formatting = true;
      lock.unlock();
      std::exception_ptr error;
      std::size_t len = 0;
      try {
        len = s->format(t, slot.buf.get() + s->front);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      --s->busy;
      slot.formatting = false;
      if (error) {
        if (!s->error) s->error = error;
        s->closed = true;
      } else if (slot.dropped) {
        // The slot may be free for a later task already.
        slot.dropped = false;
        work_cv.notify_one();
      } else {
        slot.len = len;
        slot.ready = true;
      }
      s->cv.notify_all();
    }
  }

  void write(const InstanceText& text, Sink& sink);

  const unsigned files;
  std::mutex mu;
  std::condition_variable work_cv;  // a task to hand out, or the end
  std::vector<Stream*> streams;
  bool stop = false;
  ThreadGroup threads;
};

void FormatPool::State::write(const InstanceText& text, Sink& sink) {
  const std::optional<std::uint64_t> at = sink.position();
  // Into a file, four chunks a task keep the copy before each to an eighth of its text; a
  // writer's slots are two (the task it writes and the one before, whose end it moves into
  // it) and more as there are workers to spare for each file, up to eight: more would not be
  // formatted ahead of a writer that writes as fast as the kernel takes it.
  constexpr std::size_t chunks_per_file_task = 4;
  constexpr std::size_t most_file_slots = 8;
  const std::size_t per_task = at ? chunks_per_file_task : 1;
  std::size_t slots = 2 + threads.size() / files;
  if (at) slots = std::min(slots, most_file_slots);
  Stream s(text, at.has_value(), per_task);
  // Every buffer is had before the work starts, so that a worker never allocates, and memory
  // that runs short costs slots rather than the run.
  std::size_t cap = 0;
  for (std::size_t t = 0; t < s.tasks; ++t) {
    std::size_t task_cap = 0;
    for (std::size_t c = s.first_chunk(t); c < s.end_chunk(t); ++c) task_cap += text.capacity(c);
    cap = std::max(cap, task_cap);
  }
  try {
    s.slots.reserve(slots);
    while (s.slots.size() < slots)
      s.slots.push_back({std::unique_ptr<char[]>(new char[s.front + cap])});
    s.spare.reset(new char[s.front + cap]);
  } catch (const std::bad_alloc&) {
  }
  // The writer moves what the task before left into the next task's slot: two at the least.
  if (s.slots.size() < 2) {
    s.slots.clear();
    return write_on_this_thread(text, sink);
  }
  {
    std::lock_guard lock(mu);
    streams.push_back(&s);
  }
  work_cv.notify_all();
  // On every path, no task is handed out once the writer stops, and the writer returns only
  // once no worker is in its slots.
  struct Leave {
    State& pool;
    Stream& s;
    ~Leave() {
      std::unique_lock lock(pool.mu);
      s.closed = true;
      pool.streams.erase(std::find(pool.streams.begin(), pool.streams.end(), &s));
      s.cv.wait(lock, [&] { return s.busy == 0; });
    }
  } leave{*this, s};

  std::uint64_t pos = at.value_or(0);  // in the file, of the first byte not yet written
  const char* left = nullptr;          // that byte, formatted and not yet written
  std::size_t held = 0;                // bytes there (under a unit)
  for (std::size_t t = 0; t < s.tasks; ++t) {
    Slot& slot = s.slots[t % s.slots.size()];
    bool mine = false;
    char* text_at = slot.buf.get() + s.front;
    {
      std::unique_lock lock(mu);
      if (s.taken == t) {
        // No worker has it: the writer formats it itself, as it would on its own.
        ++s.taken;
        mine = true;
      } else if (!slot.ready && !s.error && s.spare) {
        slot.dropped = true;
        mine = true;
        text_at = s.spare.get() + s.front;
      } else {
        s.cv.wait(lock, [&] { return s.error || slot.ready; });
        if (s.error) std::rethrow_exception(s.error);
        slot.ready = false;
      }
    }
    // What the last task left may lie in the spare slot, this task's too.
    char* start = text_at - held;
    if (held > 0) std::memmove(start, left, held);
    if (t > 0) {
      {
        std::lock_guard lock(mu);
        s.released = t;
      }
      work_cv.notify_one();
    }
    const auto put_out = [&] {
      const std::size_t n = ready_to_write(s.in_file, pos, held);
      if (n == 0) return;
      sink.write(start, n);
      pos += n;
      start += n;
      held -= n;
    };
    if (mine) {
      for (std::size_t c = s.first_chunk(t); c < s.end_chunk(t); ++c) {
        held += text.format(c, start + held);
        put_out();
      }
    } else {
      held += slot.len;
      put_out();
    }
    left = start;
  }
  if (held > 0) sink.write(left, held);
}

FormatPool::FormatPool(unsigned workers, unsigned files)
    : state_(workers == 0 ? nullptr : std::make_unique<State>(workers, files)) {}

FormatPool::~FormatPool() = default;

unsigned FormatPool::workers() const { return state_ ? state_->threads.size() : 0; }

void FormatPool::write(const InstanceText& text, Sink& sink) {
  if (workers() == 0 || text.chunks() <= 2) return write_on_this_thread(text, sink);
  state_->write(text, sink);
}

void write_text(const InstanceText& text, Sink& sink, unsigned threads) {
  if (threads == 0 || text.chunks() <= 2) return write_on_this_thread(text, sink);
  FormatPool(threads, 1).write(text, sink);
}

}  // namespace instgen
