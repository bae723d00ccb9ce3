/*
 * Opens files through open(2) and takes paths apart or joins them purely as text, without asking
 * the file system.
 */
#include "generator/os.hpp"

#include <fcntl.h>

#include <cerrno>

namespace instgen {

int open_retrying(const std::string& path, int flags, int mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::string dir_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // The slash is itself the directory here: "/a" gives "/", where substr(0, 0) would give an empty
  // string.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string_view base_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir == ".") return name;
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace instgen
