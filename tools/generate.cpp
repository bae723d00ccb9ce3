#include "tools/generate.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <instgen/codecs.hpp>
#include <instgen/text.hpp>
#include "platform/os.hpp"
#include "platform/threads.hpp"
#include "tools/output.hpp"
#include "platform/command.hpp"
#include "tools/progress.hpp"
#include "tools/selection.hpp"
#include "tools/space.hpp"

namespace instgen::tool {

std::uint64_t generate_files(const GenerateOptions& o) {
  const bool to_stdout = o.out == "-";
  const std::uint64_t count = file_count(o.selection);
  if (to_stdout && count != 1)
    throw UsageError("--out - writes one instance, but " + std::to_string(count) + " are selected");
  auto path_of = [&](const InstanceName& n) { return to_stdout ? "-" : join_path(o.out, instance_file_name(n)); };
  if (!to_stdout) {
    const FileKind out_kind = file_kind(o.out);
    if (out_kind == FileKind::missing) throw IoError(o.out, ENOENT);
    if (out_kind != FileKind::directory) throw IoError(o.out, ENOTDIR);
    // A directory in the way stops the run before it writes anything.
    for_each_file(o.selection, o.compression, [&](const InstanceName& n) {
      const std::string path = path_of(n);
      if (file_kind(path) == FileKind::directory) throw IoError(path, EISDIR);
    });
  }

  const unsigned jobs = std::max(1u, o.jobs);
  const JobSplit split = split_jobs(jobs, count);
  // Plain text goes out fastest from the thread that formats it, whatever the jobs: the
  // kernel's copy into the page cache costs more than the formatting, and costs more again
  // for a chunk formatted on another core (one I_15000 file on ext4: 1.05 s on one thread,
  // 1.75 s with two workers, 1.15 s with fifteen). Into a pipe, workers ahead of the writer
  // would keep it full, so that writer and reader wake each other for every few bytes freed.
  // Formatting threads serve a codec, which takes the text more slowly than a file does.
  const unsigned threads = o.compression == Compression::none ? 0 : split.threads_per_file;
  // Compressing a byte costs many times what formatting it does: every job goes to the
  // codecs, shared out among the files written at once (whose own threads mostly wait).
  const unsigned compress_threads =
      o.compression == Compression::none ? 0 : (jobs + split.files - 1) / split.files;

  // The total is found by measuring every file once before the run; nothing per file is kept.
  std::atomic<std::uint64_t> total{0};
  if (o.progress) {
    for_each_file_parallel(o.selection, o.compression, jobs,
                           [&](const SelectedFile& f) { total += f.text().size(); });
  }
  Progress progress(stderr, total.load(), o.progress);

  // Files written at once may fail together (a full disk): each is named. The first is
  // thrown, for the caller to report; the others are said here.
  std::mutex failures_mu;
  std::vector<std::string> failures;
  try {
  for_each_file_parallel(o.selection, o.compression, split.files, [&](const SelectedFile& f) {
    const InstanceText text = f.text();
    // A codec that records the size (zstd) needs it before the first byte.
    const std::uint64_t size = text.size();
    Output out = to_stdout ? Output::standard_output()
                           : Output(path_of(f.name), o.append ? Output::Mode::append : Output::Mode::replace,
                                    WriteOptions{o.wait, o.sync});
    // An append an earlier run left unfinished was cut off first: said, and the run goes on.
    if (const std::string note = out.notice(); !note.empty())
      std::fprintf(stderr, "instgen: %s\n", note.c_str());
    // Plain text has its room reserved: the canonical size, or for any other file a bound
    // found without drawing (drawing to size it costs half as much as formatting), never past
    // what it will hold.
    if (o.compression == Compression::none)
      out.reserve(text_size_at_least(f.name, f.series->eol()));
    try {
      auto sink = compressor(out.sink(), {o.compression, o.level, compress_threads, size});
      CountingSink counted(*sink, progress);
      write_text(text, counted, threads);
      counted.finish();
      out.commit();
    } catch (const IoError& e) {
      IoError reported = out.undo(e);
      {
        const std::lock_guard lock(failures_mu);
        failures.push_back(reported.what());
      }
      throw reported;
    }
  });
  } catch (const IoError& e) {
    for (const std::string& f : failures) {
      if (f != e.what()) std::fprintf(stderr, "instgen: %s\n", f.c_str());
    }
    throw;
  }
  progress.finish();
  return count;
}

}  // namespace instgen::tool
