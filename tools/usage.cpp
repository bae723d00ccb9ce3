#include "tools/usage.hpp"

#include <cctype>

#include "tools/options.hpp"

namespace instgen::tool {

std::string usage_message(const CLI::ParseError& e, const CLI::App& app, int argc, char** argv) {
  const auto parsed = app.get_subcommands();
  const CLI::App* sub = parsed.empty() ? nullptr : parsed.back();
  const std::string where = sub ? sub->get_name() + ": " : "";
  const std::string see = " (see instgen help" + (sub ? " " + sub->get_name() : "") + ")";
  const std::string what = e.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    const auto extras = app.remaining(true);
    const std::string x = extras.empty() ? "" : extras.front();
    // Each option belongs to a subcommand: one of its options given before it is refused,
    // with the order that works.
    const std::string name = x.substr(0, x.find('='));
    if (x.starts_with("-") && sub && sub->get_option_no_throw(name) != nullptr) {
      for (int i = 1; i < argc && argv[i] != sub->get_name(); ++i) {
        if (argv[i] == x)
          return "options go after the subcommand: instgen " + sub->get_name() + " " + name +
                 " ..." + see;
      }
    }
    if (x.starts_with("-")) {
      const std::string hint =
          sub && sub->get_name() == "verify" ? "; a file so named is given as ./" + x : "";
      return where + "unknown option " + x + hint + see;
    }
    if (!sub) return "'" + x + "' is not a subcommand (" + subcommand_names(app) + ")";
    return where + "unexpected argument '" + x + "'" + see;
  }
  // "NAME is required": an option or an argument the subcommand cannot do without. (The
  // parser words a missing subcommand and option groups otherwise; the entry checks those.)
  const std::string required = " is required";
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr && what.ends_with(required) &&
      what.find(' ') == what.size() - required.size()) {
    std::string name = what.substr(0, what.size() - required.size());
    // An argument by the name the help shows it under (its type name, upper case).
    if (!name.starts_with("-")) {
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return where + "give " + name + see;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr && what.starts_with("-")) {
    const std::string option = what.substr(0, what.find(':'));
    if (what.find(" missing") != std::string::npos) return option + " needs a value" + see;
    return option + ": " + what.substr(what.find(':') + 2) + see;
  }
  // A value the parser could not convert is one our checks do not see: a flag given a value.
  const std::string unconverted = "Could not convert: ";
  if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr && what.starts_with(unconverted)) {
    const std::string rest = what.substr(unconverted.size());
    const auto eq = rest.find(" = ");
    if (eq != std::string::npos)
      return rest.substr(0, eq) + ": '" + rest.substr(eq + 3) + "' is not a value it takes" + see;
  }
  // The messages of the tool's own checks: "--jobs: 0 is out of range 1..1024".
  return what;
}

}  // namespace instgen::tool
