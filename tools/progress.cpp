#include "tools/progress.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/output.hpp"

namespace instgen::tool {

namespace {

// A terminal without cursor controls says so in TERM (emacs shells, some CI logs).
bool terminal_erases() {
  const char* term = std::getenv("TERM");
  return term == nullptr || std::string_view(term) != "dumb";
}

}  // namespace

std::string decimal_bytes(double n, ByteUnit smallest, ByteUnit largest, int decimals) {
  static const char* const names[] = {"B", "kB", "MB", "GB", "TB"};
  auto u = static_cast<int>(smallest);
  for (int k = 0; k < u; ++k) n /= 1000;
  while (n >= 1000 && u < static_cast<int>(largest)) {
    n /= 1000;
    ++u;
  }
  char buf[32];
  if (u == 0) {
    std::snprintf(buf, sizeof buf, "%.0f B", n);
  } else {
    if (decimals < 0) decimals = n < 10 ? 2 : n < 100 ? 1 : 0;
    std::snprintf(buf, sizeof buf, "%.*f %s", decimals, n, names[u]);
  }
  return buf;
}

std::string human_bytes(double n) { return decimal_bytes(n, ByteUnit::B, ByteUnit::TB, -1); }

Progress::Progress(std::FILE* out, std::uint64_t total, bool enabled)
    : out_(out), total_(total), enabled_(enabled), erase_(terminal_erases()), start_(std::chrono::steady_clock::now()), last_draw_(start_) {
  if (enabled_) {
    set_progress_line(true);
    draw(false);
  }
}

Progress::~Progress() {
  if (enabled_ && !finished_) {
    std::fputc('\n', out_);
    set_progress_line(false);
  }
}

void Progress::add(std::uint64_t n) {
  done_.fetch_add(n, std::memory_order_relaxed);
  if (!enabled_) return;
  std::unique_lock lock(draw_mu_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = now;
  draw(false);
}

void Progress::finish() {
  if (!enabled_ || finished_) return;
  std::lock_guard lock(draw_mu_);
  draw(true);
  finished_ = true;
  set_progress_line(false);
}

void Progress::draw(bool last) {
  const std::uint64_t done = done_.load(std::memory_order_relaxed);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double frac = total_ == 0 ? 1.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total_));
  constexpr int width = 24;
  char bar[width + 1];
  const int full = static_cast<int>(frac * width);
  for (int i = 0; i < width; ++i) bar[i] = i < full ? '#' : '.';
  bar[width] = '\0';
  const double rate = secs > 0 ? static_cast<double>(done) / secs : 0;
  std::string eta = "--:--";
  if (rate > 0 && total_ >= done) {
    const auto left = static_cast<long>(static_cast<double>(total_ - done) / rate + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", left / 60, left % 60);
    eta = buf;
  }
  char line[160];
  const int n = std::snprintf(
      line, sizeof line, "[%s] %3d%% %s / %s  %s/s  ETA %s ", bar, static_cast<int>(frac * 100),
      human_bytes(static_cast<double>(done)).c_str(),
      human_bytes(static_cast<double>(total_)).c_str(), human_bytes(rate).c_str(), eta.c_str());
  const std::size_t drawn =
      n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1);
  // What is left of a longer line before it: erased, or covered with blanks.
  const int pad = erase_ || drawn >= last_width_ ? 0 : static_cast<int>(last_width_ - drawn);
  std::fprintf(out_, "\r%s%*s%s%s", line, pad, "", erase_ ? "\x1b[K" : "", last ? "\n" : "");
  last_width_ = drawn;
  std::fflush(out_);
}

}  // namespace instgen::tool
