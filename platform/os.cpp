/*
 * Splits and joins paths as plain text, without asking the file system.
 */
#include "platform/os.hpp"

#include <algorithm>

namespace instgen {

namespace {

std::size_t last_separator(std::string_view path) {
  const auto it = std::find_if(path.rbegin(), path.rend(), is_path_separator);
  // For "a/b", rend() - it is 2, one past the separator's index.
  return it == path.rend() ? std::string_view::npos
                           : static_cast<std::size_t>(path.rend() - it) - 1;
}

}  // namespace

std::string dir_of(const std::string& path) {
  const auto slash = last_separator(path);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

// The view must not outlive the caller's characters; "a/" gives an empty one.
std::string_view base_of(std::string_view path) {
  const auto slash = last_separator(path);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir == ".") return name;
  // A root "/" takes no second separator; an empty dir still gets one.
  if (!dir.empty() && is_path_separator(dir.back())) return dir + name;
  return dir + "/" + name;
}

}  // namespace instgen
