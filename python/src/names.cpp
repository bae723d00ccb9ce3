// The library's tables of names, so that the Python part repeats none of them: types, value
// kinds, line ends and codecs as arguments, instance file names, the canonical files.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <instgen/canonical.hpp>
#include <instgen/codecs.hpp>
#include <instgen/names.hpp>
#include <instgen/type.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "python/src/core.hpp"

namespace instgen::python {

namespace {

// "'a', 'b' or 'c'", or with `last` before 'c'.
template <class Names, class Name>
std::string one_of(const Names& names, const Name& name, std::string_view last = " or ") {
  std::string s;
  std::size_t i = 0;
  for (const auto& n : names) {
    if (i > 0) s += i + 1 == std::size(names) ? last : ", ";
    s.append("'").append(name(n)).append("'");
    ++i;
  }
  return s;
}

}  // namespace

std::string type_choices() { return one_of(all_types, type_tag); }

Type type_arg(const std::string& tag) {
  if (const auto t = type_from_tag(tag)) return *t;
  throw py::value_error("unknown instance type '" + tag + "': expected " + type_choices());
}

std::optional<std::string> tag_of(const std::optional<Type>& t) {
  if (!t) return std::nullopt;
  return std::string(type_tag(*t));
}

Values values_arg(const std::string& v) {
  if (v == "file") return Values::file;
  if (v == "exact") return Values::exact;
  throw py::value_error("values must be 'file' or 'exact', not '" + v + "'");
}

Eol eol_arg(const std::string& e) {
  for (const EolName& n : eol_names) {
    if (n.name == e) return n.eol;
  }
  throw py::value_error("eol must be " +
                        one_of(eol_names, [](const EolName& n) { return n.name; }) + ", not '" + e +
                        "'");
}

Compression compression_arg(const std::string& c) {
  for (const Codec& n : codecs()) {
    if (short_name(n) == c) return n.method;
  }
  throw py::value_error("compress must be None or one of " +
                        one_of(
                            codecs(), [](const Codec& n) { return short_name(n); }, ", ") +
                        ", not '" + c + "'");
}

void bind_names(py::module_& m) {
  m.def("file_name", [](const std::string& type, int N, int tt, std::uint32_t seed,
                        const std::string& compress) {
    return instance_file_name({type_arg(type), N, tt, seed, compression_arg(compress)});
  });
  m.def("parse_name",
        [](const py::bytes& path)
            -> std::optional<std::tuple<std::string, int, int, std::uint32_t, std::string>> {
          const auto n = parse_instance_name(std::string(path));
          if (!n) return std::nullopt;
          return std::tuple{std::string(type_tag(n->type)), n->N, n->tt, n->seed,
                            std::string(short_name(codec(n->compression)))};
        });

  m.def("canonical_files", [] {
    py::list out;
    for (const CanonicalFile& f : canonical_files()) {
      const auto name = parse_instance_name(f.name);
      out.append(py::make_tuple(std::string(f.name), std::string(type_tag(name->type)), name->N,
                                name->tt, line_count(name->N), f.bytes, std::string(f.sha256)));
    }
    return out;
  });
  m.def("default_threads", [] { return default_threads(); });

  py::list types, compression_names, eols;
  for (Type t : all_types) types.append(std::string(type_tag(t)));
  for (const Codec& c : codecs())
    compression_names.append(py::make_tuple(std::string(short_name(c)), std::string(c.suffix),
                                            compression_available(c.method)));
  for (const EolName& e : eol_names) eols.append(std::string(e.name));
  m.attr("types") = py::tuple(types);
  m.attr("compressions") = py::tuple(compression_names);
  m.attr("eols") = py::tuple(eols);
  m.attr("min_n") = min_n;
  m.attr("max_n") = max_n;
  m.attr("max_instance") = max_instance;
  py::list sizes;
  for (int n : canonical_sizes) sizes.append(n);
  m.attr("canonical_sizes") = py::tuple(sizes);
  m.attr("canonical_instances") = canonical_instances;
}

}  // namespace instgen::python
