#include "tools/completion.hpp"

#include <vector>

#include "tools/options.hpp"

namespace instgen::tool {

namespace {

// What a word after an option or in an argument's place may be.
struct Values {
  std::vector<std::string> names;  // one of these
  enum Path { none, files, dirs } path = none;
  bool list = false;  // names separated by commas
};

struct Opt {
  std::vector<std::string> names;  // "-t", "--type"
  std::string help, value_name;    // the help's first clause; TYPES
  bool takes_value = false;
  Values values;
};

struct Sub {
  std::string name, help;
  std::vector<Opt> options;
  bool has_args = false;
  Values args;
};

// The first clause of a help text, for the shells that show one beside each word.
std::string brief(const std::string& help) {
  std::size_t end = help.size();
  for (const char* stop : {"; ", " (", ": ", ", e.g."}) end = std::min(end, help.find(stop));
  return help.substr(0, end);
}

std::vector<const CLI::App*> visible_subcommands(const CLI::App& app) {
  std::vector<const CLI::App*> subs;
  for (const CLI::App* s : app.get_subcommands({})) {
    if (!s->get_group().empty()) subs.push_back(s);
  }
  return subs;
}

Values values_of(const CLI::Option& o, const CLI::App& top) {
  Values v;
  v.names = value_names(o);
  v.list = o.get_delimiter() == ',';
  const std::string type = o.get_type_name();
  if (type == "SUBCOMMAND") {
    for (const CLI::App* s : visible_subcommands(top)) v.names.push_back(s->get_name());
  } else if (v.names.empty() && type.find("FILE") != std::string::npos) {
    v.path = Values::files;
  } else if (v.names.empty() && type.find("DIR") != std::string::npos) {
    v.path = Values::dirs;
  }
  return v;
}

Sub sub_of(const CLI::App& app, const CLI::App& top) {
  Sub s{app.get_name(), brief(app.get_description()), {}, false, {}};
  for (const CLI::Option* o : app.get_options({})) {
    if (o->get_positional()) {
      s.has_args = true;
      s.args = values_of(*o, top);
      continue;
    }
    Opt opt;
    for (const std::string& n : o->get_snames()) opt.names.push_back("-" + n);
    for (const std::string& n : o->get_lnames()) opt.names.push_back("--" + n);
    opt.help = brief(o->get_description());
    opt.takes_value = o->get_expected_max() > 0;
    opt.value_name = o->get_type_name();
    opt.values = values_of(*o, top);
    s.options.push_back(std::move(opt));
  }
  return s;
}

// The command itself (its "arguments" are the subcommands) and then each subcommand.
std::vector<Sub> subs_of(const CLI::App& app) {
  std::vector<Sub> subs{sub_of(app, app)};
  subs[0].has_args = true;
  for (const CLI::App* s : visible_subcommands(app)) {
    subs[0].args.names.push_back(s->get_name());
    subs.push_back(sub_of(*s, app));
  }
  return subs;
}

std::string joined(const std::vector<std::string>& words, const std::string& sep = " ") {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : sep) + w;
  return s;
}

// Inside single quotes: a quote ends them, so it is written as '\''.
std::string single_quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

const char* const made_by = "made by `instgen completion %s` from the command's own options";

std::string header(const char* shell) {
  char buf[160];
  std::snprintf(buf, sizeof buf, made_by, shell);
  return std::string("# ") + shell + " completion for instgen, " + buf + ".\n";
}

// bash: COMPREPLY from compgen, by the subcommand given and the word before the cursor.
std::string bash_values(const Values& v, const std::string& indent) {
  if (!v.names.empty()) {
    // A list completes its last name, after the commas.
    if (v.list)
      return indent + "COMPREPLY=($(compgen -P \"${cur%\"${cur##*,}\"}\" -W \"" + joined(v.names) +
             "\" -- \"${cur##*,}\"))\n";
    return indent + "COMPREPLY=($(compgen -W \"" + joined(v.names) + "\" -- \"$cur\"))\n";
  }
  if (v.path == Values::files) return indent + "COMPREPLY=($(compgen -f -- \"$cur\"))\n";
  if (v.path == Values::dirs) return indent + "COMPREPLY=($(compgen -d -- \"$cur\"))\n";
  return {};
}

}  // namespace

std::string bash_completion(const CLI::App& app) {
  const std::vector<Sub> subs = subs_of(app);
  std::string s = header("bash");
  s += "_instgen() {\n"
       "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} sub= i\n"
       "  COMPREPLY=()\n"
       "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
       "    case ${COMP_WORDS[i]} in\n"
       "      " +
       joined(subs[0].args.names, "|") +
       ") sub=${COMP_WORDS[i]}; break ;;\n"
       "    esac\n"
       "  done\n"
       "  case $sub in\n";
  for (const Sub& sub : subs) {
    s += "    " + (&sub == &subs[0] ? std::string("''") : sub.name) + ")\n";
    std::string after;
    std::vector<std::string> names;
    for (const Opt& o : sub.options) {
      names.insert(names.end(), o.names.begin(), o.names.end());
      if (o.takes_value)
        after += "        " + joined(o.names, "|") + ")\n" + bash_values(o.values, "          ") +
                 "          return ;;\n";
    }
    if (!after.empty()) s += "      case $prev in\n" + after + "      esac\n";
    s += "      if [[ $cur == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W \"" +
         joined(names) + "\" -- \"$cur\"))\n";
    const std::string args = sub.has_args ? bash_values(sub.args, "        ") : std::string();
    if (!args.empty()) s += "      else\n" + args;
    s += "      fi ;;\n";
  }
  s += "  esac\n"
       "}\n"
       "complete -o filenames -F _instgen instgen\n";
  return s;
}

namespace {

// zsh: the text of an _arguments option description, in brackets or after a colon.
std::string zsh_text(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string zsh_action(const Values& v) {
  if (!v.names.empty())
    return v.list ? "_values -s , value " + joined(v.names) : "(" + joined(v.names) + ")";
  if (v.path == Values::files) return "_files";
  if (v.path == Values::dirs) return "_files -/";
  return " ";
}

}  // namespace

std::string zsh_completion(const CLI::App& app) {
  const std::vector<Sub> subs = subs_of(app);
  std::string s = "#compdef instgen\n" + header("zsh");
  s += "_instgen() {\n"
       "  local curcontext=$curcontext state line\n"
       "  local -a subcommands\n"
       "  subcommands=(\n";
  for (std::size_t i = 1; i < subs.size(); ++i)
    s += "    " + single_quoted(subs[i].name + ":" + subs[i].help) + "\n";
  s += "  )\n";
  const auto described = [](const Sub& sub, const std::string& indent) {
    std::string out;
    for (const Opt& o : sub.options) {
      for (const std::string& n : o.names) {
        std::string d = "*" + n + "[" + zsh_text(o.help) + "]";
        if (o.takes_value) d += ":" + zsh_text(o.value_name) + ":" + zsh_action(o.values);
        out += indent + single_quoted(d) + " \\\n";
      }
    }
    return out;
  };
  s += "  _arguments -C \\\n" + described(subs[0], "    ") +
       "    '1: :->subcommand' \\\n"
       "    '*:: :->args'\n"
       "  case $state in\n"
       "    subcommand) _describe -t subcommands 'instgen subcommand' subcommands ;;\n"
       "    args)\n"
       "      case $line[1] in\n";
  for (std::size_t i = 1; i < subs.size(); ++i) {
    const Sub& sub = subs[i];
    s += "        " + sub.name + ")\n          _arguments \\\n" + described(sub, "            ");
    if (sub.has_args)
      s += "            " + single_quoted("*:" + zsh_text(sub.name) + ":" + zsh_action(sub.args)) +
           " \\\n";
    s += "            && return 0 ;;\n";
  }
  s += "      esac ;;\n"
       "  esac\n"
       "}\n"
       "_instgen \"$@\"\n";
  return s;
}

std::string fish_completion(const CLI::App& app) {
  const std::vector<Sub> subs = subs_of(app);
  std::string s = header("fish") + "complete -c instgen -f\n";
  for (std::size_t i = 0; i < subs.size(); ++i) {
    const Sub& sub = subs[i];
    const std::string when = "complete -c instgen -n " +
                             (i == 0 ? std::string("__fish_use_subcommand")
                                     : single_quoted("__fish_seen_subcommand_from " + sub.name));
    for (const Opt& o : sub.options) {
      std::string line = when;
      for (const std::string& n : o.names)
        line += (n.starts_with("--") ? " -l " + n.substr(2) : " -s " + n.substr(1));
      if (o.takes_value) {
        line += o.values.path == Values::files ? " -r -F" : " -x";
        if (!o.values.names.empty()) line += " -a " + single_quoted(joined(o.values.names));
        if (o.values.path == Values::dirs) line += " -a '(__fish_complete_directories)'";
      }
      s += line + " -d " + single_quoted(o.help) + "\n";
    }
    if (i == 0) {
      for (std::size_t j = 1; j < subs.size(); ++j)
        s += when + " -a " + subs[j].name + " -d " + single_quoted(subs[j].help) + "\n";
    } else if (sub.has_args) {
      if (!sub.args.names.empty())
        s += when + " -a " + single_quoted(joined(sub.args.names)) + "\n";
      else if (sub.args.path != Values::none)
        s += when + " -F\n";
    }
  }
  return s;
}

}  // namespace instgen::tool
