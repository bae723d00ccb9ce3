#pragma once
// What the subcommands' command lines have in common: the exit statuses, the selection
// options, --jobs, numbers and options whose value is one of a table of names, each refused
// with a message in the tool's words.

#include <CLI/CLI.hpp>
#include <functional>
#include <instgen/codecs.hpp>
#include <instgen/names.hpp>
#include <instgen/text.hpp>
#include <instgen/type.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/selection.hpp"

namespace instgen::tool {

// Exit statuses: 0 success, 1 a failure or a file that does not verify, 2 bad usage or a
// file that cannot be read.
inline constexpr int failed = 1, usage = 2;

// One subcommand as the entry sees it: its parser, and the work to do once it has parsed.
struct Command {
  CLI::App* app;
  std::function<int()> run;
};

// The command's name for a codec: its files' suffix without the dot ("zst", "gz"), and
// "none" for plain text.
std::string compression_option_name(const Codec& c);

// The parser's value for one of the names of a type, of a line end, of a compression; any
// other text is refused with a message that gives the accepted names.
CLI::Validator type_choice();
CLI::Validator eol_choice();
CLI::Validator compression_choice();
// The parser's value for one of `names`, each with its enum's value as an int; any other text
// is refused with a message that lists the names.
CLI::Validator name_choice(const std::vector<std::pair<std::string, int>>& names);
// The names an option's value may be (those of its choice above), for completion; none for
// any other option.
std::vector<std::string> value_names(const CLI::Option& o);
// A decimal number in [lo, hi].
CLI::Validator number_in(long long lo, long long hi);

// The options that choose the files of a selection, as given; get() parses the lists. Each
// list option may be given more than once, and its lists add up.
struct SelectionArgs {
  std::vector<Type> types{std::begin(all_types), std::end(all_types)};
  std::vector<std::string> sizes, instances;
  std::string seed;
  Eol eol = Eol::crlf;
  // Whether each was given: count() > 0.
  CLI::Option *type_opt = nullptr, *n_opt = nullptr, *instances_opt = nullptr, *seed_opt = nullptr;

  // `instance_alias` adds --instance, the name verify has always taken for one file's number.
  void add(CLI::App* app, bool with_eol, bool instance_alias = false);
  Selection get() const;
};

// What a report is written as: lines of text for people, or JSON (tools/json.hpp) for programs.
enum class ReportFormat { text, json };
struct ReportFormatName {
  std::string_view name;
  ReportFormat format;
  std::string_view note;
};
inline constexpr ReportFormatName report_format_names[] = {
    {"text", ReportFormat::text, "the default: "},
    {"json", ReportFormat::json, "an array of objects, one a line; docs/command.md gives the keys"},
};
// --format, for a subcommand whose report is `text` (what its lines hold).
void add_report_format(CLI::App* app, ReportFormat& format, const std::string& text);

// --jobs, defaulting to one worker per core.
void add_jobs(CLI::App* app, unsigned& jobs);

// An option's value, parsed with a message that names the option.
template <class F>
auto parsed(const char* option, const std::string& value, F&& parse) {
  try {
    return parse(value);
  } catch (const UsageError& e) {
    throw UsageError(std::string(option) + ": " + e.what());
  }
}

// The names as a list: "a, b or c" with `last` = " or "; `sep` between the others.
std::string listed(const std::vector<std::string>& names, std::string_view last,
                   std::string_view sep = ", ");

// What instance files are read from, from the codec table: "plain, .zst or .gz".
std::string readable_forms();
// The line ends read, by their characters: "CR LF or LF".
std::string readable_line_ends();

// --eol, the line end of the text written.
void add_eol(CLI::App* app, Eol& eol);

// "generate, verify, list or help": the subcommands declared so far.
std::string subcommand_names(const CLI::App& app);

// Prints "instgen: WHAT" on stderr; returns status.
int error(const std::string& what, int status);

// The status of a run whose report went to standard output: `status` once it is flushed, or
// `lost` with a message when it could not be written (a report that never reached its reader
// must not pass for one that did).
int report_status(int status, int lost);

}  // namespace instgen::tool
