// instgen verify: checks files against the instances their names stand for.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "lib/verify.hpp"
#include "tools/commands.hpp"

namespace instgen::tool {

namespace {

struct VerifyArgs {
  std::vector<std::string> files;
  std::optional<Type> type;
  std::string N, tt, seed;
  unsigned jobs = 1;
};

// One number from an option that takes one; `what` names it in the message.
template <class F>
auto one(const char* option, const std::string& value, F&& parse, const char* what) {
  const auto v = parsed(option, value, parse);
  if (v.size() != 1) throw UsageError(std::string(option) + ": give one " + what);
  return *v.begin();
}

int run_verify(const VerifyArgs& a) {
  Overrides over;
  over.type = a.type;
  if (!a.N.empty()) over.N = one("--n", a.N, parse_sizes, "number of items");
  if (!a.tt.empty()) over.tt = one("--instance", a.tt, parse_instances, "instance number");
  if (!a.seed.empty()) over.seed = parsed("--seed", a.seed, parse_seed);
  std::vector<std::optional<Expected>> expected;
  for (const std::string& f : a.files) expected.push_back(expected_for(f, over));
  int status = 0;
  verify_files(a.files, expected, a.jobs, [&](std::size_t i, const Verdict& v) {
    if (v.kind == Verdict::unreadable) {
      std::fflush(stdout);
      std::fprintf(stderr, "instgen: %s: %s\n", a.files[i].c_str(), v.message.c_str());
    } else {
      std::printf("%s: %s\n", a.files[i].c_str(), v.message.c_str());
      std::fflush(stdout);
    }
    const int s = v.kind == Verdict::ok ? 0 : v.kind == Verdict::unreadable ? usage : failed;
    status = std::max(status, s);
  });
  return report_status(status, usage);
}

}  // namespace

Command setup_verify(CLI::App& app) {
  auto a = std::make_shared<VerifyArgs>();
  CLI::App* sub = app.add_subcommand("verify", "check files against the instances their names stand for");
  sub->add_option("files", a->files, "instance files (plain, .zst or .gz; CR LF or LF)")->required();
  sub->add_option("--type", a->type, "instance type, instead of the one in the name")->transform(type_choice());
  sub->add_option("--n", a->N, "number of items, instead of the one in the name");
  sub->add_option("--instance", a->tt, "instance number, instead of the one in the name");
  sub->add_option("--seed", a->seed, "seed, instead of the one in the name (default: N)");
  add_jobs(sub, a->jobs);
  return {sub, [a] { return run_verify(*a); }};
}

}  // namespace instgen::tool
