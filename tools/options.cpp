#include "tools/options.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "generator/parallel.hpp"

namespace instgen::tool {

namespace {

template <class T>
using Names = std::vector<std::pair<std::string, T>>;

// The names of a table joined as a list: "I, II, III or IV" with `last` = " or ".
template <class T>
std::string joined(const Names<T>& names, const char* last) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) {
    s += i == 0 ? "" : i + 1 == names.size() ? last : ", ";
    s += names[i].first;
  }
  return s;
}

// Takes only the names themselves (CheckedTransformer alone would also take the values'
// numbers), and hands a name to CheckedTransformer for its value.
template <class T>
CLI::Validator choice(Names<T> names, std::function<std::string(const std::string&)> refusal) {
  const CLI::CheckedTransformer to_value(names);
  return CLI::Validator(
      [names, to_value, refusal](std::string& s) {
        const bool named = std::any_of(names.begin(), names.end(), [&](const auto& n) { return n.first == s; });
        return named ? to_value(s) : refusal(s);
      },
      "");
}

Names<Type> type_names() {
  Names<Type> n;
  for (Type t : all_types) n.emplace_back(type_tag(t), t);
  return n;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

CLI::Validator type_choice() {
  const std::string accepted = joined(type_names(), " or ");
  return choice(type_names(), [accepted](const std::string& s) {
    return quoted(s) + " is not an instance type (" + accepted + ")";
  });
}

CLI::Validator eol_choice() {
  Names<Eol> names;
  for (const EolName& e : eol_names) names.emplace_back(e.name, e.eol);
  return choice(names, [names](const std::string& s) {
    return quoted(s) + " is neither " + names[0].first + " nor " + names[1].first;
  });
}

CLI::Validator compression_choice() {
  Names<Compression> names;
  for (const CompressionName& c : compressions) names.emplace_back(c.name, c.method);
  const std::string accepted = joined(names, ", ");
  return choice(names, [accepted](const std::string& s) { return quoted(s) + " is not one of " + accepted; });
}

SelectionArgs::SelectionArgs() : instances("1-" + std::to_string(canonical_instances)) {
  for (int N : canonical_sizes) sizes += (sizes.empty() ? "" : ",") + std::to_string(N);
}

void SelectionArgs::add(CLI::App* app, bool with_eol) {
  std::string type_list;
  for (Type t : types) type_list += (type_list.empty() ? "" : ",") + std::string(type_tag(t));
  app->add_option("--type", types, "instance types, e.g. I,III")
      ->delimiter(',')
      ->transform(type_choice())
      ->default_str(type_list);
  app->add_option("--n", sizes,
                  "numbers of items, each " + std::to_string(min_n) + ".." + std::to_string(max_n) +
                      " (canonical: " + sizes + ")")
      ->capture_default_str();
  app->add_option("--instances", instances, "instance numbers and ranges, e.g. 1-3,7")->capture_default_str();
  app->add_option("--seed", seed, "seed of the random stream (default: N); names then carry _sSEED");
  if (with_eol) {
    app->add_option("--eol", eol, "line end: crlf (as the programs write) or lf")
        ->transform(eol_choice())
        ->default_str(std::string(eol_name(eol)));
  }
}

Selection SelectionArgs::get() const {
  Selection s;
  s.types.clear();
  for (Type t : types) {
    if (std::find(s.types.begin(), s.types.end(), t) == s.types.end()) s.types.push_back(t);
  }
  s.sizes = parsed("--n", sizes, parse_sizes);
  s.instances = parsed("--instances", instances, parse_instances);
  if (!seed.empty()) s.seed = parsed("--seed", seed, parse_seed);
  s.eol = eol;
  return s;
}

void add_jobs(CLI::App* app, unsigned& jobs) {
  jobs = default_threads();
  app->add_option("--jobs", jobs, "worker threads (default: one per core, here " + std::to_string(jobs) + ")")
      ->check(CLI::Range(1, 1024));
}

int error(const std::string& what, int status) {
  std::fprintf(stderr, "instgen: %s\n", what.c_str());
  return status;
}

int report_status(int status, int lost) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return error(std::string("<stdout>: ") + std::strerror(errno), lost);
  return status;
}

}  // namespace instgen::tool
