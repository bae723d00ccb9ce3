#include "tools/checksums.hpp"

#include <condition_variable>
#include <exception>
#include <instgen/canonical.hpp>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <instgen/text.hpp>
#include "platform/threads.hpp"
#include "tools/sha256.hpp"

namespace instgen::tool {

void print_checksums(std::FILE* out, const Selection& s, unsigned jobs) {
  const JobSplit split = split_jobs(std::max(1u, jobs), file_count(s));
  FileQueue queue(s, Compression::none);
  // Sums done ahead of the next one to print wait here; a thread whose next file would land
  // beyond the window waits, so a selection of any size prints in the same memory.
  const std::uint64_t window = 4 * static_cast<std::uint64_t>(split.files);
  std::map<std::uint64_t, std::string> ready;
  std::uint64_t printed = 0;
  std::mutex mu;
  std::condition_variable moved;
  std::exception_ptr error;
  run_parallel(split.files, [&] {
    try {
      for (;;) {
        std::optional<SelectedFile> f;
        {
          std::unique_lock lock(mu);
          if (error) return;
          f = queue.next();
          if (!f) return;
          moved.wait(lock, [&] { return error || f->index < printed + window; });
          if (error) return;
        }
        std::string sum;
        // The table holds the home platform's files, which end their lines in CR LF.
        const CanonicalFile* known = s.eol == Eol::crlf ? canonical_file(f->name) : nullptr;
        if (known != nullptr) {
          sum = known->sha256;
        } else {
          Sha256 h;
          write_text(f->text(), h, split.threads_per_file);
          sum = h.hex();
        }
        const std::uint64_t index = f->index;
        const std::string line = sum + "  " + instance_file_name(f->name) + "\n";
        f.reset();  // frees the text tables of its (type, N) once no file needs them
        // Each line as soon as it and all before it are known, in the selection's order.
        std::lock_guard lock(mu);
        ready.emplace(index, line);
        for (auto it = ready.begin(); it != ready.end() && it->first == printed;
             it = ready.erase(it)) {
          std::fputs(it->second.c_str(), out);
          ++printed;
        }
        std::fflush(out);
        moved.notify_all();
      }
    } catch (...) {
      std::lock_guard lock(mu);
      if (!error) error = std::current_exception();
      moved.notify_all();
    }
  });
  if (error) std::rethrow_exception(error);
}

}  // namespace instgen::tool
