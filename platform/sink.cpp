#include "platform/sink.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/append_table.hpp"
#include "platform/os.hpp"

namespace instgen {

IoError::IoError(std::string file, int err) : IoError(std::move(file), std::strerror(err)) {
  error_ = err;
}

namespace {

// The record: the size before the append and the file's identity, in decimal.
std::string record_text(std::uint64_t size, const FileIdentity& id) {
  return std::to_string(size) + ' ' + std::to_string(id.device) + ' ' + std::to_string(id.inode) +
         ' ' + std::to_string(id.birth) + '\n';
}

// The fields of a record: the size first, then the identity ("SIZE DEVICE INODE BIRTH"; a
// record of "SIZE INODE" names its file by inode alone).
bool read_record(const std::string& record, std::uint64_t& size, std::uint64_t (&id)[3],
                 int& fields) {
  char buf[96];
  const std::ptrdiff_t n = read_note(record, buf, sizeof buf);
  if (n < 0) return false;
  const char* at = buf;
  const char* end = buf + n;
  auto r = std::from_chars(at, end, size);
  for (fields = 0; r.ec == std::errc{} && r.ptr != end && *r.ptr == ' ' && fields < 3; ++fields)
    r = std::from_chars(r.ptr + 1, end, id[fields]);
  return r.ec == std::errc{} && r.ptr != end && *r.ptr == '\n' && (fields == 1 || fields == 3);
}

enum class Fit { none, fits, stale };

// What the record beside `path` says of the file open as `fd`: `fits` with the size it had
// before an unfinished append, `stale` for a record of another file (or of this one at a size
// it no longer has), `none` where there is no record to act on.
Fit recorded_size(const std::string& path, int fd, std::uint64_t& size) {
  std::uint64_t id[3];
  int fields;
  FileIdentity actual;
  std::optional<std::uint64_t> now;
  const std::string record = append_record_name(path);
  if (!read_record(record, size, id, fields) || !note_trusted(record, fd)) return Fit::none;
  if (file_identity(fd, actual) != 0 || file_size(fd, now) != 0 || !now) return Fit::none;
  const bool same = fields == 1
                        ? id[0] == actual.inode
                        : id[0] == actual.device && id[1] == actual.inode && id[2] == actual.birth;
  return same && size <= *now ? Fit::fits : Fit::stale;
}

// Written before the first byte is appended, so that whatever ends the process the record is
// there while the file holds part of an instance. The system's cache outlives the process;
// only to outlive the system (a power cut) is it made durable, at the cost of a disk
// flush per file (as much as the appending itself on a quiet disk), so only when the append
// itself is to be durable. A note (make_note), not a file with a line in it: one step, which
// leaves the record whole or not there, and no data block to write (a file's cost the
// appending runs of ten files felt). One an earlier run left is taken away first: its file was
// cut back by it already, or it does not fit the file. 0, or the errno value of the failure.
int write_record(const std::string& path, const std::string& record, std::uint64_t size, int fd,
                 bool sync) {
  FileIdentity id;
  if (file_identity(fd, id) != 0) return errno;
  const std::string text = record_text(size, id);
  int r = make_note(record, text, sync);
  if (r != 0 && errno == EEXIST && remove_file(record) == 0) r = make_note(record, text, sync);
  if (r != 0) return errno;
  if (sync && sync_directory(dir_of(path)) != 0) {
    const int err = errno;
    remove_file(record);
    return err;
  }
  return 0;
}

// Takes the lock of the file open as `fd` as `o` says: at once, or after saying once that it
// waits, for as long as `o` allows.
int take_lock(int fd, const std::string& path, const WriteOptions& o) {
  if (lock_file(fd, false) == 0) return 0;
  if (errno != EWOULDBLOCK || !o.wait) return -1;
  if (o.on_wait) o.on_wait(waiting_notice(path, lock_holder(fd)));
  if (o.wait_seconds < 0) return lock_file(fd, true);
  // Polled: a wait for a lock has no time limit of its own.
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(o.wait_seconds);
  for (int ms = 1;; ms = std::min(2 * ms, 50)) {
    if (lock_file(fd, false) == 0) return 0;
    if (errno != EWOULDBLOCK) return -1;
    if (std::chrono::steady_clock::now() >= until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

}  // namespace

std::string waiting_notice(const std::string& path, long pid) {
  std::string s = "waiting for another run writing " + path;
  if (pid > 0) s += " (pid " + std::to_string(pid) + ")";
  return s + "\u2026";
}

std::string append_record_name(const std::string& path) {
  std::string name(1, '.');
  name.append(base_of(path)).append(".append");
  return join_path(dir_of(path), name);
}

AppendRecord append_record(const std::string& path) {
  AppendRecord r;
  const int fd = open_for_reading(path);
  if (fd < 0) return r;
  // Held shared while the record is read, so that no appender starts or ends meanwhile; one
  // that holds the file now is appending to it.
  const int held = locked_by_another(fd);
  std::uint64_t size = 0;
  switch (recorded_size(path, fd, size)) {
    case Fit::none:
      break;
    case Fit::stale:
      r.kind = AppendRecord::stale;
      break;
    case Fit::fits:
      r.kind = held == 1 ? AppendRecord::live : AppendRecord::unfinished;
      r.size = size;
      if (held == 1) r.pid = lock_holder(fd);
      break;
  }
  close_file(fd);
  return r;
}

void forget_unfinished_append(const std::string& path) { remove_file(append_record_name(path)); }

int lock_existing(const std::string& path, const WriteOptions& options) {
  for (int attempt = 0;; ++attempt) {
    const int fd = open_for_writing(path, OpenMode::existing);
    if (fd < 0) return -1;
    std::optional<std::uint64_t> size;
    if (file_size(fd, size) != 0 || !size) return fd;  // a device or FIFO: nothing to guard
    if (take_lock(fd, path, options) != 0) {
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

FileSink::FileSink(std::string path, OpenMode mode, WriteOptions options)
    : path_(std::move(path)), sync_(options.sync) {
  if (mode == OpenMode::append) {
    open_append(options);
    return;
  }
  bool foreign = false;
  fd_ = open_for_writing(path_, mode, &foreign);
  if (fd_ < 0) throw foreign ? IoError(path_, std::string(foreign_link)) : IoError(path_, errno);
  if (file_size(fd_, at_) != 0) {
    const int err = errno;
    close_file(fd_);
    fd_ = -1;
    throw IoError(path_, err);
  }
}

void FileSink::open_append(const WriteOptions& options) {
  record_ = append_record_name(path_);
  bool foreign = false;
  const auto fail = [&](int err) {
    disarm(slot_);
    if (fd_ >= 0) close_file(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK) throw IoError(path_, std::string(in_use));
    // A FIFO without a reader fails its open at once; one with a reader opens, and is refused
    // the same.
    if (err == ENXIO) throw IoError(path_, std::string(not_regular));
    if (foreign) throw IoError(path_, std::string(foreign_link));
    throw IoError(path_, err);
  };
  for (;;) {
    // A file this run makes is removed again when its instance fails, not left empty. It is
    // entered before it is made, and made with the terminating signals held off this thread,
    // so that an interruption at any moment finds it and does not leave it behind, empty.
    {
      const TerminatingSignalsHeld held;
      slot_ = arm_creation(path_, record_);
      fd_ = open_for_writing(path_, OpenMode::exclusive);
      const int err = errno;
      created_ = fd_ >= 0;
      if (created_)
        created(slot_, fd_);
      else
        disarm(slot_);
      errno = err;
    }
    if (fd_ < 0 && errno == EEXIST) fd_ = open_for_writing(path_, OpenMode::append, &foreign);
    if (fd_ < 0) fail(errno);
    if (file_size(fd_, at_) != 0) fail(errno);
    if (!at_) fail(ENXIO);
    if (take_lock(fd_, path_, options) != 0) fail(errno);
    const int r = names_file(path_, fd_);
    if (r == 1) break;
    if (r < 0) fail(errno);
    // Removed or replaced while this waited for it: the file under the name now is the one.
    disarm(slot_);
    close_file(fd_);
  }
  // What the file holds is known only now that no one else writes it.
  if (file_size(fd_, at_) != 0 || !at_) fail(errno);
  std::uint64_t before;
  if (recorded_size(path_, fd_, before) == Fit::fits && before < *at_) {
    if (truncate_file(fd_, before) != 0) fail(errno);
    cut_back_ = before;
    at_ = before;
  }
  // Another run may have written the file this one made before this one had its lock.
  if (*at_ != 0) created_ = false;
  appended_at_ = at_;
  // Entered before the record is made (which takes a while, being synced): an interruption
  // meanwhile removes a file this run made, and the record if it is there already.
  if (slot_ != nullptr)
    now_locked(slot_, *at_, created_);
  else
    slot_ = arm(fd_, *at_, created_, path_, record_);
  int err;
  {
    const TerminatingSignalsHeld held;
    begin_record(slot_);
    err = write_record(path_, record_, *at_, fd_, sync_);
    end_record(slot_);
  }
  recorded_ = err == 0;
  if (recorded_) return;
  // Unguarded, an append cut short where no handler runs (SIGKILL) would leave part of an
  // instance that nothing tells from a whole one: none is made. The file is as it was (its
  // lock and a file this run made go with undo_append()).
  appended_at_.reset();
  if (created_) remove_file(path_);
  disarm(slot_);
  close_file(fd_);
  fd_ = -1;
  throw IoError("cannot record the append beside " + path_,
                std::string(std::strerror(err)) + "; nothing written");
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
  if (appended_at_)
    undo_append();
  else
    close_file(fd_);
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
  // Complete: unless the handler has claimed the append first, which then cuts it back. With
  // the signals held, so that the handler, waiting for the record to go, is not this thread.
  const TerminatingSignalsHeld held;
  begin_completion(slot_);
  if (recorded_) remove_file(record_);
  recorded_ = false;
  end_completion(slot_);
}

int FileSink::undo_append() noexcept {
  if (!appended_at_ || !owned_) return 0;
  int err = 0;
  int fd = fd_;
  if (fd < 0) {
    // The close failed, and with it went the lock: cut back only a file that still ends
    // where this run's append ended, so that no other run's bytes are touched.
    fd = lock_existing(path_, WriteOptions{});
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
  if (err == 0 && recorded_) remove_file(record_);
  recorded_ = false;
  disarm(slot_);
  if (fd >= 0) close_file(fd);
  fd_ = -1;
  appended_at_.reset();
  return err;
}

IoError FileSink::undo_append(const IoError& cause) {
  const int err = undo_append();
  if (err == 0) return cause;
  return IoError(cause.file(), cause.reason() + "; cutting it back to what it held failed: " +
                                   std::strerror(err));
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
