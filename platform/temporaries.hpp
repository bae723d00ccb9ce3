#pragma once
// The names of the temporaries an interruption removes, and how they are made, shared by both
// sides of the platform layer. A fixed table of plain characters, since a POSIX signal handler may use nothing that
// allocates or locks.
//
// The other threads go on creating files while the cleanup runs, so a name is entered before
// its file is created, and the cleanup waits for a creation under way instead of removing the
// name before the file exists. A thread that finds the cleanup at work creates nothing more.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <random>
#include <string>

#include "platform/os.hpp"

namespace instgen::tool::temporaries {

enum SlotState : int { free_slot, filling, creating, armed };
constexpr std::size_t max_path = 4096;
constexpr int max_slots = 1024;
struct Slot {
  std::atomic<int> state{free_slot};
  char path[max_path];
};

struct Table {
  Slot slots[max_slots];
  std::atomic<bool> progress_line{false};
  std::atomic<bool> exiting{false};
};

// Constant-initialized, so that a handler can use it at any moment.
inline Table registry;
inline Table& table() { return registry; }

// What arm() returns when the cleanup has begun: the caller must wait for the process to end.
constexpr int cleanup_running = -2;

// Enters `path` as being created; then created() or disarm(). -1 if it cannot be entered (the
// name is too long or the table full): the file is then made without that protection.
inline int arm(const std::string& path) {
  if (path.size() >= max_path) return -1;
  Table& t = table();
  for (int i = 0; i < max_slots; ++i) {
    int expected = free_slot;
    if (t.slots[i].state.compare_exchange_strong(expected, filling)) {
      if (t.exiting.load()) {
        t.slots[i].state.store(free_slot);
        return cleanup_running;
      }
      std::memcpy(t.slots[i].path, path.c_str(), path.size() + 1);
      t.slots[i].state.store(creating);
      return i;
    }
  }
  return -1;
}

inline void created(int slot) {
  if (slot >= 0) table().slots[slot].state.store(armed);
}

inline void disarm(int slot) {
  if (slot >= 0) table().slots[slot].state.store(free_slot);
}

// Claims the cleanup: false when another thread already runs it.
inline bool begin_cleanup() { return !table().exiting.exchange(true); }

// Calls remove(path) for every temporary that exists, after waiting for those being created.
template <class Remove>
void remove_all(Remove remove) {
  for (auto& s : table().slots) {
    int state;
    while ((state = s.state.load()) == filling || state == creating) {
    }
    if (state == armed) remove(s.path);
  }
}

// A temporary name beside `target` that no other user can guess (".NAME.tmp" and 12 random
// characters): a file or link made in advance under a predictable one would make runs fail.
inline std::string temporary_name(const std::string& target) {
  static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t bits;
  try {
    std::random_device rd;
    bits = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  } catch (const std::exception&) {
    // No entropy source: the time and this thread's stack, mixed.
    int here;
    bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
               0x9E3779B97F4A7C15u ^
           reinterpret_cast<std::uintptr_t>(&here);
  }
  std::string name = dir_of(target) + "/." + std::string(base_of(target)) + ".tmp";
  for (int i = 0; i < 12; ++i) {
    name += digits[bits % 36];
    bits /= 36;
  }
  return name;
}

}  // namespace instgen::tool::temporaries
