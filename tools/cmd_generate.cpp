// instgen generate: writes the files of a selection.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <instgen/codecs.hpp>
#include "tools/commands.hpp"
#include "tools/generate.hpp"
#include "tools/output.hpp"
#include "platform/command.hpp"
#include "tools/space.hpp"
#include "platform/threads.hpp"
#include "tools/selection.hpp"

namespace instgen::tool {

namespace {

struct GenerateArgs {
  SelectionArgs selection;
  std::string out = ".";
  bool append = false, progress = false, no_progress = false, force = false;
  bool no_wait = false, sync = false;
  Compression compression = Compression::none;
  std::string level;
  unsigned jobs = 1;
};

// The codecs that take levels, by the command's names: "zst or gz".
std::string codecs_with_levels() {
  std::vector<std::string> names;
  for (const Codec& c : codecs()) {
    if (c.levels) names.push_back(compression_option_name(c));
  }
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i)
    s += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return s;
}

// The level, checked against the range of the codec it is for; nothing for the codec's
// default.
std::optional<int> level_of(const GenerateArgs& a) {
  if (a.level.empty()) return std::nullopt;
  const Codec& c = codec(a.compression);
  if (!c.levels) throw UsageError("--level needs --compress " + codecs_with_levels());
  const Levels& l = *c.levels;
  return parsed("--level", a.level, [&](const std::string& s) {
    std::string v = s;
    const std::string why = number_in(l.min, l.max)(v);
    // What is not a number is said so; a number out of range gets the codec's range.
    if (why.ends_with("is not a number")) throw UsageError(why);
    if (!why.empty())
      throw UsageError(std::string(c.name) + " levels are " + std::to_string(l.min) + ".." + std::to_string(l.max));
    return std::stoi(s);
  });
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

int run_generate(const GenerateArgs& a) {
  GenerateOptions o;
  o.selection = a.selection.get();
  o.out = a.out;
  o.append = a.append;
  o.compression = a.compression;
  if (!compression_available(o.compression)) {
    const Codec& c = codec(o.compression);
    std::string others;
    for (const Codec& k : codecs()) {
      if (k.suffix.empty() || !compression_available(k.method)) continue;
      others += (others.empty() ? "" : " or ") + compression_option_name(k);
    }
    throw UsageError("--compress " + compression_option_name(c) + ": this instgen was built without " +
                     std::string(c.name) + (others.empty() ? "" : " (use " + others + ")"));
  }
  o.level = level_of(a);
  o.jobs = a.jobs;
  o.wait = !a.no_wait;
  o.sync = a.sync;
  o.progress = (a.progress || !a.no_progress) && is_terminal(2);
  if (o.out.empty()) throw UsageError("--out: give a directory, or - for standard output");
  const bool to_stdout = o.out == "-";
  if (o.append && to_stdout) throw UsageError("--append has no meaning with --out -");
  if (to_stdout && o.compression != Compression::none && is_terminal(1) && !a.force)
    throw UsageError(
        "--out -: compressed data is not written to a terminal (redirect it, or --force)");
  if (!to_stdout) {
    make_directory(o.out);
    if (o.compression == Compression::none && !a.force)
      check_free_space(o.out, o.selection, o.append,
                       split_jobs(std::max(1u, o.jobs), file_count(o.selection)).files);
  }
  install_signal_cleanup();
  generate_files(o);
  return 0;
}

}  // namespace

Command setup_generate(CLI::App& app) {
  auto a = std::make_shared<GenerateArgs>();
  CLI::App* sub =
      app.add_subcommand("generate", "write instance files (overwriting them unless --append)");
  a->selection.add(sub, true);
  sub->add_option("-o,--out", a->out,
                  "directory to write to, made if missing, or - for standard output (one instance)")
      ->type_name("DIR|-")
      ->capture_default_str();
  sub->add_flag("--append", a->append,
                "append to existing files, as the programs do, instead of replacing them");
  std::string names, suffixes, levels;
  for (const Codec& c : codecs()) {
    names += (names.empty() ? "" : "|") + compression_option_name(c);
    if (!c.suffix.empty()) suffixes += (suffixes.empty() ? "" : " or ") + std::string(c.suffix);
    if (!c.levels) continue;
    levels += (levels.empty() ? "" : ", ") + compression_option_name(c) + " " + std::to_string(c.levels->min) +
              ".." + std::to_string(c.levels->max) + " (default " + std::to_string(c.levels->default_level) + ")";
  }
  sub->add_option("--compress", a->compression, "compress the files (adding " + suffixes + " to their names)")
      ->transform(compression_choice())
      ->type_name(names)
      ->default_str(compression_option_name(codec(a->compression)));
  sub->add_option("--level", a->level, "compression level: " + levels)->type_name("LEVEL");
  add_jobs(sub, a->jobs);
  sub->add_flag("--progress", a->progress,
                "draw a progress bar on stderr when it is a terminal (the default)");
  sub->add_flag("--no-progress", a->no_progress, "no progress bar");
  sub->add_flag("--no-wait", a->no_wait,
                "fail at once on a file another run is writing, instead of waiting for it");
  sub->add_flag("--sync", a->sync,
                "make every file and its name durable (on the disk, not only in the system's "
                "cache) before reporting success");
  sub->add_flag(
      "-f,--force", a->force,
      "write even when the free space looks too small, and compressed data to a terminal");
  return {sub, [a] { return run_generate(*a); }};
}

}  // namespace instgen::tool
