#pragma once
// What every subcommand that writes instance files shares: the options that say where and how
// (--out, --append, --compress, --level, --eol, --no-wait, --wait-timeout, --sync, --force), their
// checks and messages, the folder made, and the writing of one file as they say. A subcommand
// declares them with OutputArgs::add, takes them checked from get(), and writes each file with
// write_output_file (or its two steps), so that every writer behaves and speaks alike.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <instgen/names.hpp>
#include <optional>
#include <string>

#include "platform/sink.hpp"
#include "tools/output.hpp"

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
  double wait_timeout = -1;  // seconds; negative: no limit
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

// One file written as the options say: through `write_text`, which hands the plain text to
// the sink it is given (which compresses as asked). `size` is the text's size where known (a
// codec may record it); for plain text, `reserve` bytes of room are set aside first.
struct FileToWrite {
  std::uint64_t size = 0, reserve = 0;
  unsigned compress_threads = 0;
};

// Opens `path` ("-": standard output) to be replaced whole or appended to, as the options say;
// a note that an earlier run's append was cut back goes to stderr. Throws IoError.
Output open_output(const OutputOptions& o, const std::string& path);
// Writes the file into `out` and commits it. Throws the IoError to report, with the target
// left as it was.
void write_output(Output& out, const OutputOptions& o, const FileToWrite& f,
                  const std::function<void(Sink&)>& write_text);
// Both.
void write_output_file(const OutputOptions& o, const std::string& path, const FileToWrite& f,
                       const std::function<void(Sink&)>& write_text);

}  // namespace instgen::tool
