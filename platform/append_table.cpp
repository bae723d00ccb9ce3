#include "platform/append_table.hpp"

#include <atomic>

#include "platform/os.hpp"
#include "platform/sink.hpp"

namespace instgen {

enum SlotState : int { free_slot, filling, creating, armed, completing, claimed };
struct AppendSlot {
  std::atomic<int> state{free_slot};
  // Until the file is locked this run may not touch it: another may be appending to it.
  std::atomic<bool> locked{false};
  int fd = -1;
  std::uint64_t size = 0;
  bool created = false;
  bool unlocked_when_claimed = false;  // the handler's own: nothing of it to cut back
  // The sink's own strings, which outlive the entry.
  const char* path = nullptr;
  const char* record = nullptr;  // which may not be there
};

namespace {

constexpr int chunk_slots = 64;
struct AppendChunk {
  AppendSlot slots[chunk_slots];
  std::atomic<AppendChunk*> next{nullptr};
};
struct AppendTable {
  AppendChunk first;
  std::atomic<bool> undoing{false};
};
// Constant-initialized, so that a handler can use it at any moment.
AppendTable appends;

[[noreturn]] void wait_for_the_end() noexcept {
  // The handler is undoing the appends and then ends the process.
  for (;;) pause_in_handler(1000);
}

template <class F>
void for_each_slot(F f) noexcept {
  for (AppendChunk* c = &appends.first; c != nullptr; c = c->next.load())
    for (AppendSlot& s : c->slots) f(s);
}

AppendSlot* free_slot_of(AppendChunk& c) {
  for (AppendSlot& s : c.slots) {
    int expected = free_slot;
    if (s.state.compare_exchange_strong(expected, filling)) return &s;
  }
  return nullptr;
}

// `state` is armed, or creating for a file about to be made (fd -1 until created()).
AppendSlot* enter(int fd, std::uint64_t size, bool created, const std::string& path,
                  const std::string& record, bool locked, SlotState state) {
  AppendSlot* s = nullptr;
  for (AppendChunk* c = &appends.first; s == nullptr; c = c->next.load()) {
    s = free_slot_of(*c);
    if (s != nullptr || c->next.load() != nullptr) continue;
    auto* more = new AppendChunk;
    AppendChunk* none = nullptr;
    if (!c->next.compare_exchange_strong(none, more)) delete more;
  }
  s->fd = fd;
  s->size = size;
  s->created = created;
  s->unlocked_when_claimed = false;
  s->path = path.c_str();
  s->record = record.c_str();
  s->locked.store(locked);
  // Entered before the handler's flag is read: a handler that began before then finds it, or
  // this thread sees the flag and goes no further.
  s->state.store(state);
  if (appends.undoing.load()) wait_for_the_end();
  return s;
}

// From `from` to `to`, unless the handler has claimed the entry: then this thread waits for
// the end, which the handler brings.
void move_slot(AppendSlot* s, int from, int to) noexcept {
  int expected = from;
  if (!s->state.compare_exchange_strong(expected, to)) wait_for_the_end();
}

}  // namespace

// An entry for a file this thread is about to make, before it is made: armed with its
// descriptor by created(), or freed by disarm().
AppendSlot* arm_creation(const std::string& path, const std::string& record) {
  return enter(-1, 0, true, path, record, false, creating);
}

AppendSlot* arm(int fd, std::uint64_t size, bool created, const std::string& path,
                const std::string& record) {
  return enter(fd, size, created, path, record, true, armed);
}

void created(AppendSlot* s, int fd) {
  s->fd = fd;
  s->state.store(armed);
}

// The file of an entry made before its lock: locked now, `size` bytes long.
void now_locked(AppendSlot* s, std::uint64_t size, bool created) {
  s->size = size;
  s->created = created;
  s->locked.store(true);
}

// The record of an entry's append is about to be made, on a thread that holds the signals off:
// the handler waits for it as for a file being made, so that no record is made after the
// handler has passed its entry (it would outlive the process, naming a file cut back or
// removed). A handler already under way may have claimed it: then no record is made at all.
void begin_record(AppendSlot* s) noexcept { move_slot(s, armed, creating); }

void end_record(AppendSlot* s) noexcept { s->state.store(armed); }

void begin_completion(AppendSlot* s) noexcept {
  if (s != nullptr) move_slot(s, armed, completing);
}

void end_completion(AppendSlot*& s) noexcept {
  if (s != nullptr) s->state.store(free_slot);
  s = nullptr;
}

void disarm(AppendSlot*& s) noexcept {
  if (s == nullptr) return;
  // An instance that the handler is undoing is not reported complete.
  const int state = s->state.load();
  if (state != claimed)
    move_slot(s, state, free_slot);
  else
    wait_for_the_end();
  s = nullptr;
}

void undo_interrupted_appends(void (*undone)(const char* path) noexcept) noexcept {
  appends.undoing.store(true);
  // First claim every append not complete, so that its thread neither completes it nor takes
  // its record away, and make sure that no thread adds to its file; then cut it back. A write
  // another thread had begun may still land after the first cut, so the cut is made twice.
  for_each_slot([&](AppendSlot& s) {
    // A file or its record being made, or a record being removed, on another thread (its own
    // holds the signals off): done in a moment.
    for (int waited = 0, st;
         ((st = s.state.load()) == creating || st == completing) && waited < 2000; ++waited)
      pause_in_handler(1);
    int expected = armed;
    if (!s.state.compare_exchange_strong(expected, claimed)) return;
    if (s.locked.load()) {
      const int keep = divert_writes(s.fd);
      if (keep >= 0) s.fd = keep;
      return;
    }
    // A file this run made and has not locked yet: removed if it is still empty and no one
    // else holds it; left alone otherwise.
    s.unlocked_when_claimed = true;
    std::optional<std::uint64_t> size;
    if (lock_file(s.fd, false) == 0 && file_size(s.fd, size) == 0 && size == std::uint64_t{0} &&
        remove_in_handler(s.path) == 0 && undone != nullptr)
      undone(s.path);
  });
  const auto each_claimed = [](auto f) noexcept {
    for_each_slot([&](AppendSlot& s) {
      if (s.state.load() == claimed && !s.unlocked_when_claimed) f(s);
    });
  };
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) pause_in_handler(20);
    each_claimed([](AppendSlot& s) noexcept { truncate_file(s.fd, s.size); });
  }
  each_claimed([&](AppendSlot& s) noexcept {
    if (s.created) remove_in_handler(s.path);
    remove_in_handler(s.record);
    if (undone != nullptr) undone(s.path);
  });
}

}  // namespace instgen
