#include "tools/generate.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <instgen/codecs.hpp>
#include <instgen/sink.hpp>
#include <instgen/source.hpp>
#include <instgen/text.hpp>
#include <mutex>
#include <string>
#include <vector>

#include "platform/command.hpp"
#include "platform/os.hpp"
#include "platform/threads.hpp"
#include "tools/progress.hpp"
#include "tools/selection.hpp"
#include "tools/space.hpp"

namespace instgen::tool {

std::uint64_t generate_files(const GenerateOptions& o) {
  const OutputOptions& out = o.output;
  const std::uint64_t count = file_count(o.selection);
  if (out.to_stdout() && count != 1)
    throw UsageError("--out - writes one instance, but " + std::to_string(count) + " are selected");
  if (!out.to_stdout()) {
    const FileKind out_kind = file_kind(out.out);
    if (out_kind == FileKind::missing) throw IoError(out.out, ENOENT);
    if (out_kind != FileKind::directory) throw IoError(out.out, ENOTDIR);
    // A directory in the way stops the run before it writes anything.
    for_each_file(o.selection, out.compression, [&](const InstanceName& n) {
      const std::string path = out.path_of(n);
      if (file_kind(path) == FileKind::directory) throw IoError(path, EISDIR);
    });
  }

  const unsigned jobs = std::max(1u, o.jobs);
  const JobSplit split = split_jobs(jobs, count);
  // Plain text goes out from the thread that formats it: the kernel's copy into the page
  // cache costs more than the formatting, and costs more again for chunks formatted by a pool
  // of workers into buffers of their own (one I_15000 file on ext4: 1.05 s on one thread,
  // 1.75 s with two workers, 1.15 s with fifteen). But one file written alone with a core to
  // spare, into a regular file, has one thread format ahead in the writer's own ring, which
  // the writer sends in whole units (write_text with one thread): one I_30000 file 3.4 s
  // against 3.9 s, one I_15000 0.55 s against 0.64 s; half the I_5000 files at once, two
  // cores each, gained nothing and spent a third more in the kernel. Into a pipe, workers
  // ahead of the writer would keep it full, so that writer and reader wake each other for
  // every few bytes freed. Formatting threads serve a codec, which takes the text more slowly
  // than a file does.
  const unsigned threads = out.compression == Compression::none ? 0 : split.threads_per_file;
  const bool ahead =
      out.compression == Compression::none && split.files == 1 && split.threads_per_file >= 2;
  // Compressing a byte costs many times what formatting it does: every job goes to the
  // codecs, shared out among the files written at once (whose own threads mostly wait).
  const unsigned compress_threads =
      out.compression == Compression::none ? 0 : (jobs + split.files - 1) / split.files;

  const auto exact_size = [](const SelectedFile& f, const InstanceText& text) {
    return exact_text_size(f.name, f.series->eol(), text);
  };
  // The total is found by measuring every file once before the run; nothing per file is kept.
  std::atomic<std::uint64_t> total{0};
  if (o.progress) {
    for_each_file_parallel(o.selection, out.compression, jobs,
                           [&](const SelectedFile& f) { total += exact_size(f, f.text()); });
  }
  Progress progress(stderr, total.load(), o.progress);

  // Files written at once may fail together (a full disk): each is named. The first is
  // thrown, for the caller to report; the others are said here.
  std::mutex failures_mu;
  std::vector<std::string> failures;
  try {
    for_each_file_parallel(o.selection, out.compression, split.files, [&](const SelectedFile& f) {
      const InstanceText text = f.text();
      Output file = open_output(out, out.path_of(f.name));
      // Plain text has its room reserved: the canonical size, or for any other file a bound
      // found without drawing (drawing to size it costs half as much as formatting), never past
      // what it will hold. A codec that records the size (zstd) needs it before the first byte.
      const std::uint64_t room =
          out.compression == Compression::none ? text_size_at_least(f.name, f.series->eol()) : 0;
      try {
        // Only a codec asks for the size (zstd records it before the first byte).
        const std::uint64_t size = out.compression == Compression::none ? 0 : exact_size(f, text);
        write_output(file, out, {size, room, compress_threads}, [&](Sink& sink) {
          CountingSink counted(sink, progress);
          write_text(text, counted, ahead && counted.position() ? 1 : threads);
        });
      } catch (const IoError& e) {
        {
          const std::lock_guard lock(failures_mu);
          failures.push_back(e.what());
        }
        throw;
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
