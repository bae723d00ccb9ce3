/*
 * Turns a selection into a flat list of named instances and then writes or measures them on
 * several threads. The position in the list from files_of is the key everywhere: sizes, paths and
 * rows are allocated to full length first, and each worker fills only its own slot, so they need
 * no lock and keep the selection's order. Generators are all built before the threads start and
 * are only looked up afterwards.
 */
#include "files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <memory>
#include <numeric>

#include "compress.hpp"
#include "generator/pipeline.hpp"
#include "generator/run.hpp"
#include "output.hpp"
#include "progress.hpp"
#include "selection.hpp"

namespace instgen::tool {

namespace {

// Presence decides, not value: an explicit seed of 0 is used for every N, while no seed gives
// N=3000 the seed 3000.
std::uint32_t seed_of(const Selection& s, int N) { return s.seed ? *s.seed : static_cast<std::uint32_t>(N); }

// One generator per (type, N): the text tables are shared by all its instances.
class Generators {
 public:
  // A pair that occurs twice keeps its first generator.
  explicit Generators(const Selection& s) {
    for (Type t : s.types) {
      for (int N : s.sizes) gens_.emplace(std::pair(t, N), std::make_unique<Generator>(t, N, seed_of(s, N), s.eol));
    }
  }
  // Throws std::out_of_range for a pair outside the selection. The reference is valid as long as
  // this object lives.
  const Generator& at(Type t, int N) const { return *gens_.at(std::pair(t, N)); }

 private:
  std::map<std::pair<Type, int>, std::unique_ptr<Generator>> gens_;
};

std::uint64_t lines_of(int N) {
  const auto n = static_cast<std::uint64_t>(N);
  // For N=3 this is 1 + 3 + 3 = 7. Widening to 64 bits comes first because n * (n - 1) no longer
  // fits a 32-bit int from N=46342.
  return 1 + n + n * (n - 1) / 2;
}

// Both "out" and "out/" give "out/name", and "." gives the bare name without a "./" prefix.
std::string join(const std::string& dir, const std::string& name) {
  if (dir == ".") return name;
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

std::vector<InstanceName> files_of(const Selection& s, Compression c) {
  std::vector<InstanceName> names;
  for (Type t : s.types) {
    for (int N : s.sizes) {
      // The seed is resolved here, so each name holds the number actually used even when the
      // selection leaves it unset.
      for (int tt : s.instances) names.push_back({t, N, tt, seed_of(s, N), c});
    }
  }
  return names;
}

std::vector<Listed> list_files(const Selection& s, unsigned jobs) {
  const Generators gens(s);
  const auto names = files_of(s, Compression::none);
  std::vector<Listed> rows(names.size());
  // The bounds are the first and last index, so an empty selection passes 0 and -1. A jobs value
  // of 0 counts as one thread.
  for_each_parallel(0, static_cast<int>(names.size()) - 1, std::max(1u, jobs), [&](int i) {
    const InstanceName& n = names[static_cast<std::size_t>(i)];
    rows[static_cast<std::size_t>(i)] = {n, lines_of(n.N), gens.at(n.type, n.N).text(n.tt).size()};
  });
  return rows;
}

// The three formats share their column widths and must change together, or the header and total no
// longer line up with the rows.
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

std::vector<std::string> generate_files(const GenerateOptions& o) {
  const bool to_stdout = o.out == "-";
  const auto names = files_of(o.selection, o.compression);
  // An empty selection is refused here too.
  if (to_stdout && names.size() != 1)
    throw UsageError("--out - writes one instance, but " + std::to_string(names.size()) + " are selected");
  if (!to_stdout) {
    struct stat st;
    if (::stat(o.out.c_str(), &st) != 0) throw IoError(o.out, errno);
    if (!S_ISDIR(st.st_mode)) throw IoError(o.out, ENOTDIR);
  }
  const Generators gens(o.selection);

  // Formatting one file outruns writing it, so the cores go first to several files at once,
  // and only what is left over to the formatting and compression of each.
  const unsigned jobs = std::max(1u, o.jobs);
  // With 16 jobs, 4 files run at once with 4 threads each; 10 files run at once with a share of 1,
  // which is passed on as 0.
  const unsigned parallel = std::min<unsigned>(jobs, static_cast<unsigned>(names.size()));
  // The divisor is kept above zero because an empty selection makes parallel 0.
  const unsigned per_file = jobs / std::max(1u, parallel);
  const unsigned threads = per_file >= 2 ? per_file : 0;

  std::vector<std::uint64_t> sizes(names.size(), 0);
  // Measuring is an extra pass over every text, made only when the progress total or the zst
  // compressor needs it. Otherwise the sizes stay 0.
  if (o.progress || o.compression == Compression::zst) {
    for_each_parallel(0, static_cast<int>(names.size()) - 1, jobs, [&](int i) {
      const InstanceName& n = names[static_cast<std::size_t>(i)];
      sizes[static_cast<std::size_t>(i)] = gens.at(n.type, n.N).text(n.tt).size();
    });
  }
  // The 64-bit start value sets the type of the sum; a plain 0 would add up in int.
  Progress progress(stderr, std::accumulate(sizes.begin(), sizes.end(), std::uint64_t{0}), o.progress);

  std::vector<std::string> paths(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    paths[i] = to_stdout ? "-" : join(o.out, instance_file_name(names[i]));
    // A directory in the way stops the run before it writes anything.
    struct stat st;
    // A failed stat is no error here, since the file usually does not exist yet.
    if (!to_stdout && ::stat(paths[i].c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw IoError(paths[i], EISDIR);
  }

  for_each_parallel(0, static_cast<int>(names.size()) - 1, parallel, [&](int i) {
    const auto k = static_cast<std::size_t>(i);
    const InstanceName& n = names[k];
    Output out = to_stdout ? Output::standard_output()
                           : Output(paths[k], o.append ? Output::Mode::append : Output::Mode::replace);
    auto sink = compressor(out.sink(), {o.compression, o.level, threads, sizes[k]});
    // Counting sits in front of the compressor, so progress advances in bytes of text, the unit
    // its total was measured in.
    CountingSink counted(*sink, progress);
    write_text(gens.at(n.type, n.N).text(n.tt), counted, threads);
    counted.finish();
    // Reached only when formatting and finishing have not thrown, so a failed file is never
    // committed.
    out.commit();
  });
  progress.finish();
  return paths;
}

}  // namespace instgen::tool
