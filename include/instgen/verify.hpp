#pragma once
// Checking a file against the instance it should hold, by regenerating the instance's text
// as a stream and comparing as it comes; nothing of either is held whole.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <instgen/export.hpp>
#include <instgen/names.hpp>
#include <instgen/source.hpp>
#include <instgen/text.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace instgen {

struct Expected {
  Type type;
  int N;
  int tt;
  std::uint32_t seed;
  // The line end the file must use, byte for byte (Eol::crlf: the bytes the programs write,
  // as their checksums tell them); unset, the file's own first line end is taken, CR LF or LF.
  std::optional<Eol> eol = std::nullopt;
};

inline constexpr std::string_view not_an_instance_name = "not an instance name";

struct Verdict {
  enum Kind { ok, differs, truncated, repeated, unreadable } kind = ok;
  std::uint64_t line = 0;  // the first line at fault
  int copies = 0;          // whole copies of the instance before the fault (or in all)
  // What follows "FILE: " in the report, e.g. "OK" or
  // "differs at line 7: expected \"6    2.18\", found \"6    2.19\"".
  std::string message;
  int error = 0;  // for an unreadable file, the system's error number when there is one
};

// Fields that take the place of those a file's name tells (for a file whose name is not an
// instance name, or is not the instance it holds).
struct Overrides {
  std::optional<Type> type;
  std::optional<int> N;
  std::optional<int> tt;
  std::optional<std::uint32_t> seed;
};
// The instance a file's name stands for, with any field given in `over` taking precedence;
// nothing when the name leaves a field unknown or names an N the generator does not make.
INSTGEN_API std::optional<Expected> expected_for(const std::string& path, const Overrides& over);

// Compares the content of `file` (line ends as e.eol says) with the text of the instance.
INSTGEN_API Verdict verify(ByteSource& file, const Expected& e, unsigned threads);
// The same for instance tt of the generator that generator(eol) gives for the line end `eol`
// requires, or else the file's own, which lets many checks share one generator's tables.
INSTGEN_API Verdict verify(ByteSource& file, int tt,
                           const std::function<const SeriesText&(Eol)>& generator, unsigned threads,
                           std::optional<Eol> eol = std::nullopt);
// The same for a path; a file that cannot be opened or read gives Verdict::unreadable.
INSTGEN_API Verdict verify_file(const std::string& path, const Expected& e, unsigned threads);
// The same for the bytes `raw` reads, plain or compressed, as a file's: content that cannot be
// read, or whose codec this build lacks, gives Verdict::unreadable.
INSTGEN_API Verdict verify_source(std::unique_ptr<ByteSource> raw, const std::string& name,
                                  const Expected& e, unsigned threads);

// Verifies several files at once on up to `jobs` threads, calling report(i, verdict) in the
// order of the files as soon as each and all before it are done. A file without an expected
// instance is reported unreadable: as a file that cannot be opened when there is none of that
// name (No such file or directory), else with the message not_an_instance_name, for the
// caller to say how to name the instance.
INSTGEN_API void verify_files(const std::vector<std::string>& paths,
                              const std::vector<std::optional<Expected>>& expected, unsigned jobs,
                              const std::function<void(std::size_t, const Verdict&)>& report);
// The same, giving up once `stop` is set (as open_source(path, stop) does): no file is started
// after that, and the files being read are reported unreadable with error EINTR.
INSTGEN_API void verify_files(const std::vector<std::string>& paths,
                              const std::vector<std::optional<Expected>>& expected, unsigned jobs,
                              const std::function<void(std::size_t, const Verdict&)>& report,
                              const std::atomic<bool>& stop);

}  // namespace instgen
