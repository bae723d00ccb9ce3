#include "tools/output_options.hpp"

#include <cstdio>
#include <filesystem>
#include <instgen/codecs.hpp>
#include <instgen/sink.hpp>
#include <instgen/source.hpp>
#include <system_error>
#include <vector>

#include "platform/command.hpp"
#include "platform/os.hpp"
#include "tools/options.hpp"

namespace instgen::tool {

namespace {

// The codecs that take levels, by the command's names: "zst or gz".
std::string codecs_with_levels() {
  std::vector<std::string> names;
  for (const Codec& c : codecs()) {
    if (c.levels) names.push_back(compression_option_name(c));
  }
  return listed(names, " or ");
}

// The level, checked against the range of the codec it is for; nothing for the codec's
// default.
std::optional<int> level_of(const std::string& level, Compression compression) {
  if (level.empty()) return std::nullopt;
  const Codec& c = codec(compression);
  if (!c.levels) throw UsageError("--level needs --compress " + codecs_with_levels());
  const Levels& l = *c.levels;
  return parsed("--level", level, [&](const std::string& s) {
    std::string v = s;
    const std::string why = number_in(l.min, l.max)(v);
    // What is not a number is said so; a number out of range gets the codec's range.
    if (why.ends_with("is not a number")) throw UsageError(why);
    if (!why.empty())
      throw UsageError(std::string(c.name) + " levels are " + std::to_string(l.min) + ".." +
                       std::to_string(l.max));
    return std::stoi(s);
  });
}

// A codec this build lacks is refused with the ones it has.
void check_available(Compression compression) {
  if (compression_available(compression)) return;
  const Codec& c = codec(compression);
  std::vector<std::string> others;
  for (const Codec& k : codecs()) {
    if (!k.suffix.empty() && compression_available(k.method))
      others.push_back(compression_option_name(k));
  }
  throw UsageError("--compress " + compression_option_name(c) +
                   ": this instgen was built without " + std::string(c.name) +
                   (others.empty() ? "" : " (use " + listed(others, " or ") + ")"));
}

// Makes the directory (and its parents) when missing.
void make_directory(const std::string& dir) {
  std::error_code ec;
  // A link to nothing cannot be made a directory; "File exists" would not say why.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(dir, ec)) &&
      !std::filesystem::exists(std::filesystem::status(dir, ec))) {
    const auto to = std::filesystem::read_symlink(dir, ec);
    throw IoError(dir, "a link to '" + to.string() + "', which does not exist");
  }
  std::filesystem::create_directories(dir, ec);
  if (ec) throw IoError(dir, ec.message());
}

}  // namespace

std::string OutputOptions::path_of(const InstanceName& name) const {
  return to_stdout() ? "-" : join_path(out, instance_file_name(name));
}

void OutputArgs::add(CLI::App* app, bool checks_free_space) {
  add_eol(app, eol);
  app->add_option("-o,--out", out,
                  "directory to write to, made if missing, or - for standard output (one instance)")
      ->type_name("DIR|-")
      ->capture_default_str();
  app->add_flag("--append", append,
                "append to existing files, as the programs do, instead of replacing them");
  std::vector<std::string> names, suffixes, levels;
  for (const Codec& c : codecs()) {
    names.push_back(compression_option_name(c));
    if (!c.suffix.empty()) suffixes.emplace_back(c.suffix);
    if (!c.levels) continue;
    levels.push_back(compression_option_name(c) + " " + std::to_string(c.levels->min) + ".." +
                     std::to_string(c.levels->max) + " (default " +
                     std::to_string(c.levels->default_level) + ")");
  }
  app->add_option("--compress", compression,
                  "compress the files (adding " + listed(suffixes, " or ") + " to their names)")
      ->transform(compression_choice())
      ->type_name(listed(names, "|", "|"))
      ->default_str(compression_option_name(codec(compression)));
  app->add_option("--level", level, "compression level: " + listed(levels, ", "))
      ->type_name("LEVEL");
  app->add_flag("--no-wait", no_wait,
                "fail at once on a file another run is writing, instead of waiting for it");
  app->add_option("--wait-timeout", wait_timeout,
                  "wait at most SECONDS for a file another run is writing, then fail")
      ->type_name("SECONDS")
      ->check(CLI::NonNegativeNumber);
  app->add_flag("--sync", sync,
                "make every file and its name durable (on the disk, not only in the system's "
                "cache) before reporting success");
  app->add_flag("-f,--force", force,
                std::string("write ") +
                    (checks_free_space ? "even when the free space looks too small, and " : "") +
                    "compressed data to a terminal");
}

OutputOptions OutputArgs::get() const {
  OutputOptions o;
  o.out = out;
  o.append = append;
  o.compression = compression;
  check_available(compression);
  o.level = level_of(level, compression);
  o.eol = eol;
  o.write = WriteOptions{!no_wait, sync, wait_timeout, [](const std::string& notice) {
                           std::fprintf(stderr, "instgen: %s\n", notice.c_str());
                         }};
  o.force = force;
  if (o.out.empty()) throw UsageError("--out: give a directory, or - for standard output");
  if (o.append && o.to_stdout()) throw UsageError("--append has no meaning with --out -");
  if (o.to_stdout() && o.compression != Compression::none && is_terminal(1) && !force)
    throw UsageError(
        "--out -: compressed data is not written to a terminal (redirect it, or --force)");
  if (!o.to_stdout()) make_directory(o.out);
  // From here on an interruption removes the temporaries of the files being replaced.
  install_signal_cleanup();
  return o;
}

Output open_output(const OutputOptions& o, const std::string& path) {
  Output out = path == "-"
                   ? Output::standard_output()
                   : Output(path, o.append ? Output::Mode::append : Output::Mode::replace, o.write);
  // An append an earlier run left unfinished was cut off first: said, and the run goes on.
  if (const std::string note = out.notice(); !note.empty())
    std::fprintf(stderr, "instgen: %s\n", note.c_str());
  return out;
}

void write_output(Output& out, const OutputOptions& o, const FileToWrite& f,
                  const std::function<void(Sink&)>& write_text) {
  if (o.compression == Compression::none && f.reserve > 0) out.reserve(f.reserve);
  try {
    auto sink = compressor(out.sink(), {o.compression, o.level, f.compress_threads, f.size});
    write_text(*sink);
    sink->finish();
    out.commit();
  } catch (const IoError& e) {
    throw out.undo(e);
  }
}

void write_output_file(const OutputOptions& o, const std::string& path, const FileToWrite& f,
                       const std::function<void(Sink&)>& write_text) {
  Output out = open_output(o, path);
  write_output(out, o, f, write_text);
}

}  // namespace instgen::tool
