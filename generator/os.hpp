#pragma once
// The few operating-system services the core, the library and the command share: opening a
// file, and taking paths apart.

#include <string>
#include <string_view>

namespace instgen {

// open(2) with `flags`, never inherited by a child process, retried when a signal interrupts
// it. Returns the descriptor, or -1 with errno set.
int open_retrying(const std::string& path, int flags, int mode = 0666);

// The directory part of a path ("." when it has none) and its last component.
std::string dir_of(const std::string& path);
std::string_view base_of(std::string_view path);
// `name` inside `dir`; "." adds nothing, so that messages show the name as the user gave it.
std::string join_path(const std::string& dir, const std::string& name);

}  // namespace instgen
