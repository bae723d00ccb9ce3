#include "tools/listing.hpp"

#include <string>

#include "generator/parallel.hpp"

namespace instgen::tool {

std::vector<Listed> list_files(const Selection& s, unsigned jobs) {
  const SelectionTexts texts(s);
  const auto names = files_of(s, Compression::none);
  std::vector<Listed> rows(names.size());
  for_each_parallel(0, static_cast<int>(names.size()) - 1, std::max(1u, jobs), [&](int i) {
    const InstanceName& n = names[static_cast<std::size_t>(i)];
    rows[static_cast<std::size_t>(i)] = {n, line_count(n.N), texts.at(n.type, n.N).text(n.tt).size()};
  });
  return rows;
}

void print_listing(std::FILE* out, const std::vector<Listed>& rows) {
  std::fprintf(out, "%-22s %-4s %6s %9s %12s %14s\n", "file", "type", "N", "instance", "lines", "bytes");
  std::uint64_t lines = 0, bytes = 0;
  for (const Listed& r : rows) {
    std::fprintf(out, "%-22s %-4s %6d %9d %12llu %14llu\n", instance_file_name(r.name).c_str(),
                 std::string(type_tag(r.name.type)).c_str(), r.name.N, r.name.tt,
                 static_cast<unsigned long long>(r.lines), static_cast<unsigned long long>(r.bytes));
    lines += r.lines;
    bytes += r.bytes;
  }
  std::fprintf(out, "%-22s %-4s %6s %9s %12llu %14llu\n", ("total: " + std::to_string(rows.size()) + " files").c_str(),
               "", "", "", static_cast<unsigned long long>(lines), static_cast<unsigned long long>(bytes));
}

}  // namespace instgen::tool
