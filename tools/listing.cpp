#include "tools/listing.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/threads.hpp"
#include "tools/json.hpp"
#include "tools/report.hpp"

namespace instgen::tool {

void list_files(const Selection& s, unsigned jobs, const std::function<void(const Listed&)>& row) {
  const unsigned threads = std::max(1u, jobs);
  // A thread takes a batch of consecutive files at a time, so that a selection of millions of
  // tiny files is not spent on locking; a batch stops at about a million pairs to draw.
  constexpr std::size_t batch_files = 256;
  constexpr std::uint64_t batch_pairs = 1 << 20;
  FileQueue queue(s, Compression::none);
  auto take_batch = [&]() -> std::optional<std::vector<SelectedFile>> {
    std::vector<SelectedFile> batch;
    std::uint64_t pairs = 0;
    while (batch.size() < batch_files && pairs < batch_pairs) {
      auto f = queue.next();
      if (!f) break;
      pairs += pair_count(f->name.N);
      batch.push_back(std::move(*f));
    }
    if (batch.empty()) return std::nullopt;
    return batch;
  };
  auto measure = [](const std::vector<SelectedFile>& batch) {
    std::vector<Listed> rows;
    rows.reserve(batch.size());
    for (const SelectedFile& f : batch)
      rows.push_back({f.name, line_count(f.name.N), f.text().size()});
    return rows;
  };
  auto report = [&](const std::vector<Listed>& rows) {
    for (const Listed& r : rows) row(r);
  };
  // Batches measured ahead of the next to report: two for every thread and the reporter.
  const std::size_t window = 2 * (static_cast<std::size_t>(threads) + 1);
  ordered_parallel(threads, window, take_batch, measure, report);
}

void print_listing(std::FILE* out, const Selection& s, unsigned jobs, ReportFormat format) {
  if (format == ReportFormat::json) {
    bool first = true;
    check_report(std::fputs(std::string(json_head).c_str(), out));
    list_files(s, jobs, [&](const Listed& r) {
      JsonObject o;
      o.add("file", instance_file_name(r.name))
          .add("type", type_tag(r.name.type))
          .add("N", static_cast<std::uint64_t>(r.name.N))
          .add("instance", static_cast<std::uint64_t>(r.name.tt))
          .add("lines", r.lines)
          .add("bytes", r.bytes);
      check_report(std::fputs(json_row(o.text(), first).c_str(), out));
      first = false;
    });
    check_report(std::fputs(std::string(json_tail).c_str(), out));
    return;
  }
  check_report(std::fprintf(out, "%-22s %-4s %6s %9s %12s %14s\n", "file", "type", "N", "instance",
                            "lines", "bytes"));
  std::uint64_t files = 0, lines = 0, bytes = 0;
  list_files(s, jobs, [&](const Listed& r) {
    check_report(std::fprintf(
        out, "%-22s %-4s %6d %9d %12llu %14llu\n", instance_file_name(r.name).c_str(),
        std::string(type_tag(r.name.type)).c_str(), r.name.N, r.name.tt,
        static_cast<unsigned long long>(r.lines), static_cast<unsigned long long>(r.bytes)));
    ++files;
    lines += r.lines;
    bytes += r.bytes;
  });
  check_report(std::fprintf(out, "%-22s %-4s %6s %9s %12llu %14llu\n",
                            ("total: " + std::to_string(files) + " files").c_str(), "", "", "",
                            static_cast<unsigned long long>(lines),
                            static_cast<unsigned long long>(bytes)));
}

}  // namespace instgen::tool
