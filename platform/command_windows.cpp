// The Windows side of platform/command.hpp.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "platform/command.hpp"
#include "platform/os.hpp"
#include "platform/sink.hpp"
#include "platform/temporaries.hpp"
#include "platform/windows.hpp"

namespace instgen::tool {

namespace {

// The system's text for a Windows error code, without the trailing period and line end.
std::string system_message(DWORD code) {
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string s =
      n != 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(code);
  if (text != nullptr) ::LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.' || s.back() == ' '))
    s.pop_back();
  return s;
}

// Ctrl-C and Ctrl-Break end the run like SIGINT, closing the console or logging off like
// SIGTERM. The handler runs in a thread of its own, so it may wait for creations under way.
BOOL WINAPI on_console_event(DWORD event) {
  const UINT code = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 143;
  if (!temporaries::begin_cleanup()) {
    ::Sleep(INFINITE);  // another event is already ending the process
  }
  // The temporaries are opened with FILE_SHARE_DELETE, so they can be removed while a writer
  // still holds them; they are gone once the process ends.
  temporaries::remove_all([](const char* path) { ::DeleteFileA(path); });
  undo_interrupted_appends();
  if (temporaries::table().progress_line.load()) {
    DWORD written;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), "\n", 1, &written, nullptr);
  }
  // Like _exit: no other thread runs on, nothing more is flushed.
  ::TerminateProcess(::GetCurrentProcess(), code);
  return TRUE;
}

// The path with Windows' own separators: not every file call takes '/' (ReplaceFile, for
// one, fails with "Directory name invalid").
std::string native(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

}  // namespace

void install_signal_cleanup() { ::SetConsoleCtrlHandler(on_console_event, TRUE); }

void set_progress_line(bool active) noexcept { temporaries::table().progress_line.store(active); }

bool is_terminal(int fd) {
  // _isatty() is true for any character device, NUL included; a console has a console mode.
  const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode;
  return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

// A process has one console.
bool same_terminal(int a, int b) { return is_terminal(a) && is_terminal(b); }

int refuses_new_files(const std::string&) { return 0; }

FileKind file_kind(const std::string& path) {
  struct _stat64 st;
  if (::_stat64(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileKind::missing;
    throw IoError(path, errno);
  }
  if ((st.st_mode & _S_IFMT) == _S_IFDIR) return FileKind::directory;
  return (st.st_mode & _S_IFMT) == _S_IFREG ? FileKind::regular : FileKind::other;
}

Replacement::Replacement(const std::string& path, WriteOptions options)
    : path_(path), target_(path), options_(std::move(options)) {
  switch (file_kind(path_)) {
    case FileKind::directory:
      throw IoError(path_, EISDIR);
    // A device is no instance file.
    case FileKind::other:
      throw IoError(path_, std::string(not_regular));
    case FileKind::missing:
    case FileKind::regular:
      break;
  }
  const DWORD attributes = ::GetFileAttributesA(path_.c_str());
  // A read-only file is not replaced behind the user's back.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    throw IoError(path_, EACCES);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    lock_target();

  for (int attempt = 0;; ++attempt) {
    std::string temp = temporaries::temporary_name(target_);
    // Entered before it exists, so that no moment is left where an interruption would orphan
    // it. Not inherited by child processes (no SECURITY_ATTRIBUTES), binary as every file here.
    const int slot = temporaries::arm(temp);
    if (slot == temporaries::cleanup_running) ::Sleep(INFINITE);
    const HANDLE h = ::CreateFileA(temp.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      temporaries::disarm(slot);
      if ((err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) && attempt <= 100) continue;
      throw IoError(path_, system_message(err));
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      ::CloseHandle(h);
      ::DeleteFileA(temp.c_str());
      temporaries::disarm(slot);
      throw IoError(path_, EMFILE);
    }
    temporaries::created(slot);
    temp_ = std::move(temp);
    fd_ = fd;
    slot_ = slot;
    break;
  }
}

void Replacement::commit(bool sync) {
  close_temporary(sync);
  lock_target();
  // ReplaceFile needs the old file open nowhere else without sharing its removal, and the
  // lock's descriptor does not share it: the lock is let go at the last moment.
  if (lock_ >= 0) close_file(lock_);
  lock_ = -1;
  // ReplaceFile keeps the old file's attributes and access rights, as a POSIX rename over it
  // keeps its permissions here; a name that does not exist yet is taken by MoveFileEx. Both
  // replace the name in one step: it holds the old file or the new one, never a part.
  const std::string from = native(temp_), to = native(target_);
  BOOL done = ::ReplaceFileA(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                             nullptr, nullptr);
  DWORD err = done ? 0 : ::GetLastError();
  if (!done && (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)) {
    done = ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
    err = done ? 0 : ::GetLastError();
  }
  if (!done) {
    discard();
    throw IoError(path_, system_message(err));
  }
  temp_.clear();
  temporaries::disarm(slot_);
  slot_ = -1;
  replaced(sync);
}

}  // namespace instgen::tool
