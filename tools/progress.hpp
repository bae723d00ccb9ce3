#pragma once
// A one-line progress display on a terminal: bytes done of the total, rate and time left.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "platform/sink.hpp"

namespace instgen::tool {

class Progress {
 public:
  // Draws on `out` only when `enabled`; `total` bytes are expected in all. A terminal that
  // TERM calls dumb gets no escape codes: a shorter line is padded with blanks instead.
  Progress(std::FILE* out, std::uint64_t total, bool enabled);
  ~Progress();
  // Safe from any thread; redraws at most ten times a second.
  void add(std::uint64_t n);
  // Draws the final state and ends the line.
  void finish();

 private:
  void draw(bool last);
  std::FILE* out_;
  std::uint64_t total_;
  bool enabled_;
  bool finished_ = false;
  bool erase_;                  // whether "erase to the end of the line" may be sent
  std::size_t last_width_ = 0;  // of the line drawn last
  std::atomic<std::uint64_t> done_{0};
  std::chrono::steady_clock::time_point start_, last_draw_;
  std::mutex draw_mu_;
};

// Counts the bytes that pass on to `next`.
class CountingSink : public Sink {
 public:
  CountingSink(Sink& next, Progress& p) : next_(next), p_(p) {}
  void write(const char* data, std::size_t n) override {
    next_.write(data, n);
    p_.add(n);
  }
  void finish() override { next_.finish(); }
  std::optional<std::uint64_t> position() const override { return next_.position(); }

 private:
  Sink& next_;
  Progress& p_;
};

// Units of 1000 bytes, as disk sizes are sold and df -H shows them.
enum class ByteUnit { B, kB, MB, GB, TB };
// `n` bytes in the largest unit from `smallest` to `largest` that keeps the number at 1 or
// more (`smallest` below that), with `decimals` decimals, or three significant digits when
// `decimals` is negative; bytes alone are whole.
std::string decimal_bytes(double n, ByteUnit smallest, ByteUnit largest, int decimals);

// "1.23 GB", "512 kB": three significant digits.
std::string human_bytes(double n);

}  // namespace instgen::tool
