#include "tools/options.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <utility>

#include "platform/threads.hpp"
#include "tools/report.hpp"

namespace instgen::tool {

namespace {

// A vector rather than a map, so messages list the names in table order.
template <class T>
using Names = std::vector<std::pair<std::string, T>>;

constexpr std::string_view choice_prefix = "one of: ";

// The names of a table as a list: "I, II, III or IV" with `last` = " or ".
template <class T>
std::string joined(const Names<T>& names, const char* last) {
  std::vector<std::string> v;
  for (const auto& n : names) v.push_back(n.first);
  return listed(v, last);
}

// Takes only the names themselves (CheckedTransformer alone would also take the values'
// numbers), and hands a name to CheckedTransformer for its value.
// The validator is named after the names, so that completion can offer them (value_names).
template <class T>
CLI::Validator choice(Names<T> names, std::function<std::string(const std::string&)> refusal) {
  const CLI::CheckedTransformer to_value(names);
  std::string name(choice_prefix);
  for (const auto& n : names) name += n.first + ' ';
  return CLI::Validator(
      [names, to_value, refusal](std::string& s) {
        const bool named =
            std::any_of(names.begin(), names.end(), [&](const auto& n) { return n.first == s; });
        return named ? to_value(s) : refusal(s);
      },
      "", name);
}

Names<Type> type_names() {
  Names<Type> n;
  for (Type t : all_types) n.emplace_back(type_tag(t), t);
  return n;
}

// Lists given in several options, as one list.
std::string joined_list(const std::vector<std::string>& parts) {
  // "1-3" and "7" become "1-3,7", so the list parser sees repeated options as a single list.
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : ",") + p;
  return s;
}

}  // namespace

CLI::Validator type_choice() {
  const std::string accepted = joined(type_names(), " or ");
  return choice(type_names(), [accepted](const std::string& s) {
    return in_quotes(s) + " is not an instance type (" + accepted + ")";
  });
}

CLI::Validator eol_choice() {
  Names<Eol> names;
  for (const EolName& e : eol_names) names.emplace_back(e.name, e.eol);
  const std::string accepted = names.size() == 2
                                   ? "neither " + names[0].first + " nor " + names[1].first
                                   : "not one of " + joined(names, ", ");
  return choice(names,
                [accepted](const std::string& s) { return in_quotes(s) + " is " + accepted; });
}

std::string compression_option_name(const Codec& c) { return std::string(short_name(c)); }

CLI::Validator compression_choice() {
  Names<Compression> names;
  for (const Codec& c : codecs()) names.emplace_back(compression_option_name(c), c.method);
  const std::string accepted = joined(names, ", ");
  return choice(names, [accepted](const std::string& s) {
    return in_quotes(s) + " is not one of " + accepted;
  });
}

CLI::Validator name_choice(const std::vector<std::pair<std::string, int>>& names) {
  const std::string accepted = joined(names, ", ");
  return choice(names, [accepted](const std::string& s) {
    return in_quotes(s) + " is not one of " + accepted;
  });
}

CLI::Validator number_in(long long lo, long long hi) {
  return CLI::Validator(
      [lo, hi](std::string& s) -> std::string {
        // Eighteen digits always fit a long long, so std::stoll below cannot overflow. Signs,
        // spaces and an empty value are refused, while leading zeros pass.
        const bool digits =
            !s.empty() && s.size() <= 18 &&
            std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits) return in_quotes(s) + " is not a number";
        const long long v = std::stoll(s);
        // Both ends are accepted: with 1..1024, "1024" passes and "1025" does not.
        if (v < lo || v > hi)
          return s + " is out of range " + std::to_string(lo) + ".." + std::to_string(hi);
        return {};
      },
      "");
}

std::vector<std::string> value_names(const CLI::Option& o) {
  // CLI11 gives the validators by index only, and says which are there by throwing.
  auto& option = const_cast<CLI::Option&>(o);
  for (int i = 0;; ++i) {
    const CLI::Validator* v = nullptr;
    try {
      v = option.get_validator(i);
    } catch (const CLI::OptionNotFound&) {
      return {};
    }
    const std::string& name = v->get_name();
    if (!name.starts_with(choice_prefix)) continue;
    std::vector<std::string> names;
    std::string word;
    for (const char c : name.substr(choice_prefix.size())) {
      if (c != ' ') {
        word += c;
      } else if (!word.empty()) {
        names.push_back(std::exchange(word, {}));
      }
    }
    return names;
  }
}

void SelectionArgs::add(CLI::App* app, bool with_eol, bool instance_alias) {
  std::string type_list, size_list;
  for (Type t : all_types) type_list += (type_list.empty() ? "" : ",") + std::string(type_tag(t));
  for (int N : canonical_sizes) size_list += (size_list.empty() ? "" : ",") + std::to_string(N);
  // One value per occurrence, so that a list option never swallows the file names after it.
  type_opt = app->add_option("-t,--type", types, "instance types, e.g. I,III")
                 ->delimiter(',')
                 ->allow_extra_args(false)
                 ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                 ->transform(type_choice())
                 ->type_name("TYPES")
                 ->default_str(type_list);
  n_opt = app->add_option("-n,--n", sizes,
                          "numbers of items, each " + std::to_string(min_n) + ".." +
                              std::to_string(max_n) + " (canonical: " + size_list + ")")
              ->allow_extra_args(false)
              ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
              ->type_name("N")
              ->default_str(size_list);
  instances_opt =
      app->add_option(instance_alias ? "-i,--instances,--instance" : "-i,--instances", instances,
                      "instance numbers and ranges from 1 to " + std::to_string(max_instance) +
                          ", e.g. 1-3,7")
          ->allow_extra_args(false)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
          ->type_name("LIST")
          ->default_str("1-" + std::to_string(canonical_instances));
  seed_opt =
      app->add_option(
             "-s,--seed", seed,
             "seed of the random stream, 0..4294967295 (default: N); names then carry _sSEED")
          ->type_name("SEED");
  if (with_eol) add_eol(app, eol);
}

// Needs add() to have run, since it reads seed_opt.
Selection SelectionArgs::get() const {
  Selection s;
  s.types.clear();
  for (Type t : types) {
    // Repeats are dropped and the order given is kept: II,I,II selects II, then I.
    if (std::find(s.types.begin(), s.types.end(), t) == s.types.end()) s.types.push_back(t);
  }
  // When the option was not given, the defaults of Selection stand.
  if (!sizes.empty()) s.sizes = parsed("--n", joined_list(sizes), parse_sizes);
  if (!instances.empty())
    s.instances = parsed("--instances", joined_list(instances), parse_instances);
  if (seed_opt->count() > 0) s.seed = parsed("--seed", seed, parse_seed);
  s.eol = eol;
  return s;
}

std::string listed(const std::vector<std::string>& names, std::string_view last,
                   std::string_view sep) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) {
    s += i == 0 ? "" : i + 1 == names.size() ? last : sep;
    s += names[i];
  }
  return s;
}

std::string readable_forms() {
  std::vector<std::string> forms;
  for (const Codec& c : codecs())
    forms.push_back(c.suffix.empty() ? "plain" : std::string(c.suffix));
  return listed(forms, " or ");
}

std::string readable_line_ends() {
  std::vector<std::string> ends;
  for (const EolName& e : eol_names) {
    std::string shown;
    for (const char c : eol_text(e.eol))
      shown.append(shown.empty() ? "" : " ").append(c == '\r' ? "CR" : "LF");
    ends.push_back(shown);
  }
  return listed(ends, " or ");
}

void add_eol(CLI::App* app, Eol& eol) {
  std::vector<std::string> names, shown;
  for (const EolName& e : eol_names) {
    names.emplace_back(e.name);
    shown.push_back(std::string(e.name) + (e.eol == Eol::crlf ? " (as the programs write)" : ""));
  }
  app->add_option("--eol", eol, "line end: " + listed(shown, " or "))
      ->transform(eol_choice())
      ->type_name(listed(names, "|", "|"))
      ->default_str(std::string(eol_name(eol)));
}

void add_report_format(CLI::App* app, ReportFormat& format, const std::string& text) {
  std::vector<std::pair<std::string, int>> formats;
  std::vector<std::string> names, shown;
  for (const ReportFormatName& f : report_format_names) {
    formats.emplace_back(f.name, static_cast<int>(f.format));
    names.emplace_back(f.name);
    shown.push_back(std::string(f.name) + " (" + std::string(f.note) +
                    (f.format == ReportFormat::text ? text : std::string()) + ")");
  }
  app->add_option("--format", format, listed(shown, " or "))
      ->transform(name_choice(formats))
      ->type_name(listed(names, "|", "|"));
}

void add_jobs(CLI::App* app, unsigned& jobs) {
  // Set before the option is declared, so the help shows this number and a run without --jobs uses
  // it.
  jobs = default_threads();
  app->add_option(
         "-j,--jobs", jobs,
         "worker threads, 1..1024 (default: one per core, here " + std::to_string(jobs) + ")")
      ->check(number_in(1, 1024))
      ->type_name("JOBS");
}

std::string subcommand_names(const CLI::App& app) {
  Names<int> names;
  for (const CLI::App* s : app.get_subcommands({})) {
    if (!s->get_group().empty()) names.emplace_back(s->get_name(), 0);  // not the hidden ones
  }
  return joined(names, " or ");
}

// Returning the status lets a caller print and leave in one statement.
int error(const std::string& what, int status) {
  std::fprintf(stderr, "instgen: %s\n", what.c_str());
  return status;
}

// A lost report overrides `status`, even one that already meant failure.
int report_status(int status, int lost) {
  // Flushing std::cout flushes stdout under it: the reason of a failure it meets is kept for
  // the checks below, which may see only the error flag it left.
  errno = 0;
  std::cout.flush();
  try {
    check_report(std::fflush(stdout));
    // A flush can succeed after an earlier write failed, so the sticky error states of both
    // streams are checked as well.
    if (std::ferror(stdout) || !std::cout) check_report(-1);
  } catch (const WriteError& e) {
    return error(e.what(), lost);
  }
  return status;
}

}  // namespace instgen::tool
