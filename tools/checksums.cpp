#include "tools/checksums.hpp"

#include <instgen/canonical.hpp>
#include <instgen/text.hpp>
#include <string>
#include <utility>

#include "platform/threads.hpp"
#include "tools/json.hpp"
#include "tools/report.hpp"
#include "tools/sha256.hpp"
#include "tools/space.hpp"

namespace instgen::tool {

void print_checksums(std::FILE* out, const Selection& s, unsigned jobs, ReportFormat format) {
  const JobSplit split = split_jobs(std::max(1u, jobs), file_count(s));
  FileQueue queue(s, Compression::none);
  // Sums done ahead of the next one to print wait in a window, so a selection of any size
  // prints in the same memory; a few per thread keep every thread busy behind a slow file.
  constexpr std::size_t sums_ahead_per_thread = 4;
  const std::size_t window = sums_ahead_per_thread * split.files;
  auto sum_line = [&](const SelectedFile& f) {
    std::string sum;
    const CanonicalFile* known = canonical_text(f.name, s.eol);
    if (known != nullptr) {
      sum = known->sha256;
    } else {
      Sha256 h;
      write_text(f.text(), h, split.threads_per_file);
      sum = h.hex();
    }
    if (format == ReportFormat::json)
      return JsonObject().add("file", instance_file_name(f.name)).add("sha256", sum).text();
    return sum + "  " + instance_file_name(f.name) + "\n";
  };
  bool first = true;
  auto print = [&](const std::string& line) {
    check_report(std::fputs(
        (format == ReportFormat::json ? json_row(line, std::exchange(first, false)) : line).c_str(),
        out));
    check_report(std::fflush(out));
  };
  if (format == ReportFormat::json) check_report(std::fputs(std::string(json_head).c_str(), out));
  ordered_parallel(
      split.files, window, [&] { return queue.next(); }, sum_line, print);
  if (format == ReportFormat::json) check_report(std::fputs(std::string(json_tail).c_str(), out));
}

}  // namespace instgen::tool
