#include "tools/listing.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/threads.hpp"

namespace instgen::tool {

void list_files(const Selection& s, unsigned jobs, const std::function<void(const Listed&)>& row) {
  const unsigned threads = std::max(1u, jobs);
  // A thread takes a batch of consecutive files at a time, so that a selection of millions of
  // tiny files is not spent on locking; a batch stops at about a million pairs to draw.
  constexpr std::size_t batch_files = 256;
  constexpr std::uint64_t batch_pairs = 1 << 20;
  // Rows measured ahead of the next one to report wait in a window; a batch that would land
  // beyond it waits until the rows before have gone out. The batch holding the next row
  // always fits, so the window always drains.
  const std::uint64_t window = 2 * batch_files * (threads + 1);
  std::vector<std::optional<Listed>> ready(window);
  FileQueue queue(s, Compression::none);
  std::mutex take_mu, mu;
  std::condition_variable moved;
  std::uint64_t reported = 0;
  bool stop = false, flushing = false;
  std::exception_ptr error;
  // Call with mu held, from a catch block.
  auto fail = [&] {
    if (!error) error = std::current_exception();
    stop = true;
    moved.notify_all();
  };
  run_parallel(threads, [&] {
    std::vector<Listed> rows;
    for (;;) {
      rows.clear();
      std::uint64_t first = 0;
      try {
        {
          std::lock_guard lock(mu);
          if (stop) return;
        }
        std::vector<SelectedFile> batch;
        {
          std::lock_guard lock(take_mu);
          std::uint64_t pairs = 0;
          while (batch.size() < batch_files && pairs < batch_pairs) {
            auto f = queue.next();
            if (!f) break;
            pairs += pair_count(f->name.N);
            batch.push_back(std::move(*f));
          }
        }
        if (batch.empty()) return;
        first = batch.front().index;
        for (const SelectedFile& f : batch) rows.push_back({f.name, line_count(f.name.N), f.text().size()});
      } catch (...) {
        std::lock_guard lock(mu);
        fail();
        return;
      }
      std::unique_lock lock(mu);
      moved.wait(lock, [&] { return stop || first + rows.size() <= reported + window; });
      if (stop) return;
      for (std::size_t k = 0; k < rows.size(); ++k) ready[(first + k) % window] = rows[k];
      if (flushing) continue;
      // One thread at a time reports, outside the lock, so that the others go on measuring
      // and handing in rows meanwhile; it goes on while rows are ready in order.
      flushing = true;
      while (!stop && ready[reported % window]) {
        rows.clear();
        for (std::uint64_t i = reported; ready[i % window] && rows.size() < window; ++i) {
          rows.push_back(*ready[i % window]);
          ready[i % window].reset();
        }
        lock.unlock();
        try {
          for (const Listed& r : rows) row(r);
        } catch (...) {
          lock.lock();
          flushing = false;
          fail();
          return;
        }
        lock.lock();
        reported += rows.size();
        moved.notify_all();
      }
      flushing = false;
    }
  });
  if (error) std::rethrow_exception(error);
}

void print_listing(std::FILE* out, const Selection& s, unsigned jobs) {
  std::fprintf(out, "%-22s %-4s %6s %9s %12s %14s\n", "file", "type", "N", "instance", "lines", "bytes");
  std::uint64_t files = 0, lines = 0, bytes = 0;
  list_files(s, jobs, [&](const Listed& r) {
    std::fprintf(out, "%-22s %-4s %6d %9d %12llu %14llu\n", instance_file_name(r.name).c_str(),
                 std::string(type_tag(r.name.type)).c_str(), r.name.N, r.name.tt,
                 static_cast<unsigned long long>(r.lines), static_cast<unsigned long long>(r.bytes));
    ++files;
    lines += r.lines;
    bytes += r.bytes;
  });
  std::fprintf(out, "%-22s %-4s %6s %9s %12llu %14llu\n", ("total: " + std::to_string(files) + " files").c_str(),
               "", "", "", static_cast<unsigned long long>(lines), static_cast<unsigned long long>(bytes));
}

}  // namespace instgen::tool
