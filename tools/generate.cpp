#include "tools/generate.hpp"

#include <cerrno>
#include <numeric>

#include "lib/compress.hpp"
#include "generator/ordered_writer.hpp"
#include "generator/os.hpp"
#include "generator/parallel.hpp"
#include "generator/run.hpp"
#include "tools/output.hpp"
#include "tools/platform.hpp"
#include "tools/progress.hpp"
#include "tools/selection.hpp"

namespace instgen::tool {

std::vector<std::string> generate_files(const GenerateOptions& o) {
  const bool to_stdout = o.out == "-";
  const auto names = files_of(o.selection, o.compression);
  if (to_stdout && names.size() != 1)
    throw UsageError("--out - writes one instance, but " + std::to_string(names.size()) + " are selected");
  if (!to_stdout) {
    const FileKind out_kind = file_kind(o.out);
    if (out_kind == FileKind::missing) throw IoError(o.out, ENOENT);
    if (out_kind != FileKind::directory) throw IoError(o.out, ENOTDIR);
  }
  const SelectionTexts texts(o.selection);

  const unsigned jobs = std::max(1u, o.jobs);
  const JobSplit split = split_jobs(jobs, names.size());
  const unsigned threads = split.threads_per_file;
  // Compressing a byte costs many times what formatting it does: every job goes to the
  // codecs, shared out among the files written at once (whose own threads mostly wait).
  const unsigned compress_threads =
      o.compression == Compression::none ? 0 : (jobs + split.files - 1) / split.files;

  std::vector<std::uint64_t> sizes(names.size(), 0);
  if (o.progress || o.compression == Compression::zst) {
    for_each_parallel(0, static_cast<int>(names.size()) - 1, jobs, [&](int i) {
      const InstanceName& n = names[static_cast<std::size_t>(i)];
      sizes[static_cast<std::size_t>(i)] = texts.at(n.type, n.N).text(n.tt).size();
    });
  }
  Progress progress(stderr, std::accumulate(sizes.begin(), sizes.end(), std::uint64_t{0}), o.progress);

  std::vector<std::string> paths(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    paths[i] = to_stdout ? "-" : join_path(o.out, instance_file_name(names[i]));
    // A directory in the way stops the run before it writes anything.
    if (!to_stdout && file_kind(paths[i]) == FileKind::directory) throw IoError(paths[i], EISDIR);
  }

  for_each_parallel(0, static_cast<int>(names.size()) - 1, split.files, [&](int i) {
    const auto k = static_cast<std::size_t>(i);
    const InstanceName& n = names[k];
    Output out = to_stdout ? Output::standard_output()
                           : Output(paths[k], o.append ? Output::Mode::append : Output::Mode::replace);
    auto sink = compressor(out.sink(), {o.compression, o.level, compress_threads, sizes[k]});
    CountingSink counted(*sink, progress);
    write_text(texts.at(n.type, n.N).text(n.tt), counted, threads);
    counted.finish();
    out.commit();
  });
  progress.finish();
  return paths;
}

}  // namespace instgen::tool
