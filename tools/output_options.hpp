#pragma once
// What every subcommand that writes instance files shares: the options that say where and how
// (--out, --append, --compress, --level, --eol, --no-wait, --sync, --force), their checks and
// messages, the folder made, and the writing of one file as they say. A subcommand declares
// them with OutputArgs::add, takes them checked from get(), and writes each file with
// write_output_file, so that every writer behaves and speaks alike.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <instgen/names.hpp>
#include <optional>
#include <string>

#include "platform/sink.hpp"

namespace instgen::tool {

// The options checked: a codec this build has, a level in its range, a folder that exists.
struct OutputOptions {
  std::string out = ".";  // a directory, or "-" for standard output
  bool append = false;
  Compression compression = Compression::none;
  std::optional<int> level;  // nothing: the codec's default
  Eol eol = Eol::crlf;
  WriteOptions write;  // wait for a file another run is writing; make each one durable
  bool force = false;  // the subcommand's own refusals (too little free space) are skipped too

  bool to_stdout() const { return out == "-"; }
  // Where the file of `name` goes ("-" for standard output).
  std::string path_of(const InstanceName& name) const;
};

// The options as given.
struct OutputArgs {
  std::string out = ".";
  bool append = false, force = false, no_wait = false, sync = false;
  Compression compression = Compression::none;
  std::string level;
  Eol eol = Eol::crlf;

  // `checks_free_space`: the subcommand refuses a run that looks too big for the free space
  // unless --force (the help says so).
  void add(CLI::App* app, bool checks_free_space = false);
  // Checks them (UsageError), makes the folder with its parents when missing (IoError), and
  // has an interruption remove the temporaries of files being replaced.
  OutputOptions get() const;
};

// One file as the options say: replaced whole (or appended to), compressed as asked, through
// `write_text`, which hands the plain text to the sink it is given. `size` is the text's size
// where known (a codec may record it); for plain text, `reserve` bytes of room are set aside
// first. A note that an earlier run's append was cut back goes to stderr. Throws the IoError
// to report, with the target left as it was.
struct FileToWrite {
  std::string path;
  std::uint64_t size = 0, reserve = 0;
  unsigned compress_threads = 0;
};
void write_output_file(const OutputOptions& o, const FileToWrite& f,
                       const std::function<void(Sink&)>& write_text);

}  // namespace instgen::tool
