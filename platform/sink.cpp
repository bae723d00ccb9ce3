#include "platform/sink.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/os.hpp"

namespace instgen {

IoError::IoError(std::string file, int err) : IoError(std::move(file), std::strerror(err)) {
  error_ = err;
}

namespace {

// The appends a signal undoes: a fixed table of plain values and characters, since a POSIX
// signal handler may use nothing that allocates or locks. An entry is filled before its
// file's first byte is appended and freed only after the instance is complete, so the
// handler never sees an append it need not undo, nor misses one that it must.
constexpr std::size_t max_path = 4096;
constexpr int max_slots = 256;
// `creating`: entered by a thread (with the terminating signals held) that is about to make the
// file or its record; the handler waits for it to be made, or not, rather than miss a file
// left empty or leave a record behind.
enum SlotState : int { free_slot, filling, creating, armed };
struct AppendSlot {
  std::atomic<int> state{free_slot};
  // Until the file is locked this run may not touch it: another may be appending to it.
  std::atomic<bool> locked{false};
  int fd = -1;
  std::uint64_t size = 0;
  bool created = false;
  char path[max_path];
  char record[max_path];  // the name of its record, which may not be there
};
struct AppendTable {
  AppendSlot slots[max_slots];
  std::atomic<bool> undoing{false};
};
// Constant-initialized, so that a handler can use it at any moment.
AppendTable appends;

[[noreturn]] void wait_for_the_end() noexcept {
  // The handler is undoing the appends and then ends the process.
  for (;;) pause_in_handler(1000);
}

// -1 when the append cannot be entered (a name too long, the table full): its record alone
// then guards it. `state` is armed, or creating for a file about to be made (fd -1 until
// created()).
int arm(int fd, std::uint64_t size, bool created, const std::string& path, const std::string& record,
        bool locked, SlotState state = armed) {
  if (path.size() >= max_path || record.size() >= max_path) return -1;
  for (int i = 0; i < max_slots; ++i) {
    AppendSlot& s = appends.slots[i];
    int expected = free_slot;
    if (!s.state.compare_exchange_strong(expected, filling)) continue;
    s.fd = fd;
    s.size = size;
    s.created = created;
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    std::memcpy(s.record, record.c_str(), record.size() + 1);
    s.locked.store(locked);
    if (appends.undoing.load()) wait_for_the_end();
    s.state.store(state);
    return i;
  }
  return -1;
}

// An entry for a file this thread is about to make, before it is made: armed with its
// descriptor by created(), or freed by disarm().
int arm_creation(const std::string& path, const std::string& record) {
  return arm(-1, 0, true, path, record, false, creating);
}

void created(int slot, int fd) {
  if (slot < 0) return;
  AppendSlot& s = appends.slots[slot];
  s.fd = fd;
  s.state.store(armed);
}

// The file of an entry made before its lock: locked now, `size` bytes long.
void now_locked(int slot, std::uint64_t size, bool created) {
  AppendSlot& s = appends.slots[slot];
  s.size = size;
  s.created = created;
  s.locked.store(true);
}

// The record of an entry's append is about to be made, on a thread that holds the signals off:
// the handler waits for it as for a file being made, so that no record is made after the
// handler has passed its entry (it would outlive the process, naming a file cut back or
// removed). A handler already under way may have passed it: then no record is made at all.
void begin_record(int slot) noexcept {
  if (slot < 0) return;
  AppendSlot& s = appends.slots[slot];
  s.state.store(creating);
  if (appends.undoing.load()) {
    s.state.store(armed);
    wait_for_the_end();
  }
}

void end_record(int slot) noexcept {
  if (slot >= 0) appends.slots[slot].state.store(armed);
}

void disarm(int slot) noexcept {
  if (slot < 0) return;
  // An instance that the handler is undoing is not reported complete.
  if (appends.undoing.load()) wait_for_the_end();
  appends.slots[slot].state.store(free_slot);
}

// The record: the size before the append and the file's identity, in decimal.
bool read_record(const std::string& record, std::uint64_t& size, std::uint64_t& id) {
  char buf[64];
  const std::ptrdiff_t n = read_note(record, buf, sizeof buf);
  if (n < 0) return false;
  const char* end = buf + n;
  auto r = std::from_chars(buf, end, size);
  if (r.ec != std::errc{} || r.ptr == end || *r.ptr != ' ') return false;
  r = std::from_chars(r.ptr + 1, end, id);
  return r.ec == std::errc{} && r.ptr != end && *r.ptr == '\n';
}

// The size before an unfinished append to the file open as `fd`, from its record.
std::optional<std::uint64_t> recorded_size(const std::string& path, int fd) {
  std::uint64_t size, id, actual_id;
  std::optional<std::uint64_t> now;
  const std::string record = append_record_name(path);
  if (!read_record(record, size, id) || !note_trusted(record, fd)) return std::nullopt;
  if (file_identity(fd, actual_id) != 0 || file_size(fd, now) != 0 || !now) return std::nullopt;
  if (id != actual_id || size > *now) return std::nullopt;
  return size;
}

// Written before the first byte is appended, so that whatever ends the process the record is
// there while the file holds part of an instance. The system's cache outlives the process;
// only to outlive the system (a power cut) is it made durable, at the cost of a disk
// flush per file (as much as the appending itself on a quiet disk), so only when the append
// itself is to be durable. A note (make_note), not a file with a line in it: one step, which
// leaves the record whole or not there, and no data block to write (a file's cost the
// appending runs of ten files felt). One an earlier run left is taken away first: its file was
// cut back by it already, or it does not fit the file.
bool write_record(const std::string& path, const std::string& record, std::uint64_t size, int fd,
                  bool sync) {
  std::uint64_t id;
  if (file_identity(fd, id) != 0) return false;
  const std::string text = std::to_string(size) + ' ' + std::to_string(id) + '\n';
  int r = make_note(record, text, sync);
  if (r != 0 && errno == EEXIST && remove_file(record) == 0) r = make_note(record, text, sync);
  if (r != 0) return false;
  if (sync && sync_directory(dir_of(path)) != 0) {
    remove_file(record);
    return false;
  }
  return true;
}

}  // namespace

std::string append_record_name(const std::string& path) {
  std::string name(1, '.');
  name.append(base_of(path)).append(".append");
  return join_path(dir_of(path), name);
}

std::optional<std::uint64_t> unfinished_append(const std::string& path) {
  const int fd = open_for_reading(path);
  if (fd < 0) return std::nullopt;
  const auto size = recorded_size(path, fd);
  close_file(fd);
  return size;
}

void forget_unfinished_append(const std::string& path) { remove_file(append_record_name(path)); }

int lock_existing(const std::string& path, bool wait) {
  for (int attempt = 0;; ++attempt) {
    const int fd = open_for_writing(path, OpenMode::existing);
    if (fd < 0) return -1;
    std::optional<std::uint64_t> size;
    if (file_size(fd, size) != 0 || !size) return fd;  // a device or FIFO: nothing to guard
    if (lock_file(fd, wait) != 0) {
      const int err = errno;
      close_file(fd);
      errno = err;
      return -1;
    }
    const int r = names_file(path, fd);
    if (r == 1) return fd;
    const int err = errno;
    close_file(fd);
    if (r < 0) {
      errno = err;
      return -1;
    }
    // The file was removed or replaced while this waited: lock the one there now.
  }
}

void check_link(const std::string& path) {
  const int r = may_follow_link(path);
  if (r < 0) throw IoError(path, errno);
  if (r == 0) throw IoError(path, std::string(foreign_link));
}

void undo_interrupted_appends(void (*undone)(const char* path) noexcept) noexcept {
  appends.undoing.store(true);
  int keep[max_slots];
  // First make sure that no thread adds to a file, then cut it back; a write another thread
  // had begun may still land after the first cut, so the cut is made twice.
  for (int i = 0; i < max_slots; ++i) {
    AppendSlot& s = appends.slots[i];
    keep[i] = -2;
    // A file or its record being made on another thread (its own holds the signals off): made
    // in a moment.
    for (int waited = 0; s.state.load() == creating && waited < 2000; ++waited) pause_in_handler(1);
    if (s.state.load() != armed) continue;
    if (s.locked.load()) {
      keep[i] = divert_writes(s.fd);
      continue;
    }
    // A file this run made and has not locked yet: removed if it is still empty and no one
    // else holds it.
    std::optional<std::uint64_t> size;
    if (lock_file(s.fd, false) == 0 && file_size(s.fd, size) == 0 && size == std::uint64_t{0} &&
        remove_in_handler(s.path) == 0 && undone != nullptr)
      undone(s.path);
  }
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) pause_in_handler(20);
    for (int i = 0; i < max_slots; ++i) {
      if (keep[i] == -2) continue;
      const AppendSlot& s = appends.slots[i];
      truncate_file(keep[i] >= 0 ? keep[i] : s.fd, s.size);
    }
  }
  for (int i = 0; i < max_slots; ++i) {
    if (keep[i] == -2) continue;
    const AppendSlot& s = appends.slots[i];
    if (s.created) remove_in_handler(s.path);
    remove_in_handler(s.record);
    if (undone != nullptr) undone(s.path);
  }
}

FileSink::FileSink(std::string path, OpenMode mode, WriteOptions options)
    : path_(std::move(path)), sync_(options.sync) {
  check_link(path_);
  if (mode == OpenMode::append) {
    open_append(options);
    return;
  }
  fd_ = open_for_writing(path_, mode);
  if (fd_ < 0) throw IoError(path_, errno);
  if (file_size(fd_, at_) != 0) {
    const int err = errno;
    close_file(fd_);
    fd_ = -1;
    throw IoError(path_, err);
  }
}

void FileSink::open_append(const WriteOptions& options) {
  const std::string record = append_record_name(path_);
  const auto fail = [&](int err) {
    disarm(slot_);
    slot_ = -1;
    if (fd_ >= 0) close_file(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK) throw IoError(path_, std::string(in_use));
    throw IoError(path_, err);
  };
  for (;;) {
    // A file this run makes is removed again when its instance fails, not left empty. It is
    // entered before it is made, and made with the terminating signals held off this thread,
    // so that an interruption at any moment finds it and does not leave it behind, empty.
    {
      const TerminatingSignalsHeld held;
      slot_ = arm_creation(path_, record);
      fd_ = open_for_writing(path_, OpenMode::exclusive);
      const int err = errno;
      created_ = fd_ >= 0;
      if (created_) {
        created(slot_, fd_);
      } else {
        disarm(slot_);
        slot_ = -1;
      }
      errno = err;
    }
    if (fd_ < 0 && errno == EEXIST) fd_ = open_for_writing(path_, OpenMode::append);
    if (fd_ < 0) fail(errno);
    if (file_size(fd_, at_) != 0) fail(errno);
    if (!at_) {  // a device or FIFO: nothing to lock or cut back
      disarm(slot_);
      slot_ = -1;
      return;
    }
    if (lock_file(fd_, options.wait) != 0) fail(errno);
    const int r = names_file(path_, fd_);
    if (r == 1) break;
    if (r < 0) fail(errno);
    // Removed or replaced while this waited for it: the file under the name now is the one.
    disarm(slot_);
    slot_ = -1;
    close_file(fd_);
  }
  // What the file holds is known only now that no one else writes it.
  if (file_size(fd_, at_) != 0 || !at_) fail(errno);
  if (const auto before = recorded_size(path_, fd_)) {
    if (*before < *at_) {
      if (truncate_file(fd_, *before) != 0) fail(errno);
      cut_back_ = before;
      at_ = before;
    }
  }
  // Another run may have written the file this one made before this one had its lock.
  if (*at_ != 0) created_ = false;
  appended_at_ = at_;
  // Entered before the record is made (which takes a while, being synced): an interruption
  // meanwhile removes a file this run made, and the record if it is there already.
  if (slot_ >= 0) now_locked(slot_, *at_, created_);
  else slot_ = arm(fd_, *at_, created_, path_, record, true);
  // Where no record can be made (a folder the user may not add to), the handler alone guards
  // the append.
  {
    const TerminatingSignalsHeld held;
    begin_record(slot_);
    recorded_ = write_record(path_, record, *at_, fd_, sync_);
    end_record(slot_);
  }
  if (!recorded_ && cut_back_) forget_unfinished_append(path_);
}

FileSink::FileSink(int fd, std::string name) : path_(std::move(name)), fd_(fd), owned_(false) {
  set_binary_mode(fd_);
  // A new or appended-to file is written at its end; elsewhere this is a guess, which only
  // costs the alignment of the writes.
  if (file_size(fd_, at_) != 0) at_.reset();
}

FileSink::~FileSink() {
  if (fd_ < 0 || !owned_) return;
  // An append not finished is not left half done.
  if (appended_at_) undo_append();
  else close_file(fd_);
}

void FileSink::write(const char* data, std::size_t n) {
  while (n > 0) {
    const std::ptrdiff_t k = write_some(fd_, data, n);
    if (k < 0) throw IoError(path_, errno);
    if (k == 0) throw IoError(path_, ENOSPC);
    data += k;
    n -= static_cast<std::size_t>(k);
    if (at_) *at_ += static_cast<std::uint64_t>(k);
  }
}

void FileSink::end_append() noexcept {
  if (recorded_) forget_unfinished_append(path_);
  recorded_ = false;
  disarm(slot_);
  slot_ = -1;
}

int FileSink::undo_append() noexcept {
  if (!appended_at_ || !owned_) return 0;
  int err = 0;
  int fd = fd_;
  if (fd < 0) {
    // The close failed, and with it went the lock: cut back only a file that still ends
    // where this run's append ended, so that no other run's bytes are touched.
    fd = lock_existing(path_, true);
    std::optional<std::uint64_t> size;
    if (fd < 0) {
      err = errno;
    } else if (file_size(fd, size) != 0 || size != at_) {
      err = size ? EBUSY : errno;
      close_file(fd);
      fd = -1;
    }
  }
  if (fd >= 0) {
    if (truncate_file(fd, *appended_at_) != 0) err = errno;
    // Removed only under the lock: a run waiting for it then finds the name gone and makes
    // the file anew.
    if (err == 0 && created_ && remove_file(path_) != 0) err = errno;
  }
  // A record stays while the file holds part of an instance, for the next run to cut back.
  if (err == 0 && recorded_) forget_unfinished_append(path_);
  recorded_ = false;
  disarm(slot_);
  slot_ = -1;
  if (fd >= 0) close_file(fd);
  fd_ = -1;
  appended_at_.reset();
  return err;
}

IoError FileSink::undo_append(const IoError& cause) {
  const int err = undo_append();
  if (err == 0) return cause;
  return IoError(cause.file(), cause.reason() + "; cutting it back to what it held failed: " + std::strerror(err));
}

void FileSink::finish() {
  if (fd_ < 0 || !owned_) return;
  if (sync_ && sync_data(fd_) != 0) throw IoError(path_, errno);
  if (appended_at_) {
    end_append();
    if (sync_ && sync_directory(dir_of(path_)) != 0) throw IoError(path_, errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (close_file(fd) != 0) throw IoError(path_, errno);
  appended_at_.reset();
}

std::string FileSink::cut_back_notice() const {
  if (!cut_back_) return {};
  return path_ + ": an earlier run did not finish appending to it; cut back to " +
         std::to_string(*cut_back_) + " bytes";
}

}  // namespace instgen
