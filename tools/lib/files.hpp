#pragma once
// The tool's work on many instance files at once: writing them and listing them.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "generator/format.hpp"
#include "instgen/names.hpp"

namespace instgen::tool {

struct Selection {
  std::vector<Type> types{Type::I, Type::II, Type::III, Type::IV};
  std::vector<int> sizes{3000, 5000};
  std::vector<int> instances{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::optional<std::uint32_t> seed;  // N when unset
  Eol eol = Eol::crlf;
};

// The files of a selection, by type, then N, then instance.
std::vector<InstanceName> files_of(const Selection& s, Compression c);

struct GenerateOptions {
  Selection selection;
  std::string out = ".";  // a directory, or "-" for standard output
  bool append = false;
  Compression compression = Compression::none;
  int level = 0;
  unsigned jobs = 1;
  bool progress = false;  // draw on stderr (the caller checks that it is a terminal)
};

// Writes every file of the selection; returns the paths written. Throws IoError on the first
// failure (files finished before it stay; the one failing leaves nothing under its name
// unless appending) and UsageError for a selection that cannot go to standard output.
std::vector<std::string> generate_files(const GenerateOptions& o);

struct Listed {
  InstanceName name;
  std::uint64_t lines;
  std::uint64_t bytes;  // of the text, before any compression
};
std::vector<Listed> list_files(const Selection& s, unsigned jobs);

// The listing as the tool prints it: a header, one row per file and a total.
void print_listing(std::FILE* out, const std::vector<Listed>& rows);

}  // namespace instgen::tool
