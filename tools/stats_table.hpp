#pragma once
// `instgen stats`: an instance's figures as a row of text, in the formats the command writes:
// an aligned table (the default), CSV, JSON (an array of objects) and a Markdown table. Pure
// functions from figures to characters; the rows of any number of instances are written one
// after another, as they come, between a head and a tail.

#include <instgen/stats.hpp>
#include <string>
#include <string_view>

namespace instgen::tool {

enum class StatsFormat { table, csv, json, markdown };

struct StatsFormatName {
  std::string_view name;
  StatsFormat format;
  std::string_view note = {};  // what the help adds to the name
};
inline constexpr StatsFormatName stats_format_names[] = {
    {"table", StatsFormat::table, "aligned"},
    {"csv", StatsFormat::csv},
    {"json", StatsFormat::json},
    {"markdown", StatsFormat::markdown},
};

// Decimals of the means and standard deviations (rounded as printf's %f rounds); sums, least
// and greatest values are exact, with the files' two decimals.
inline constexpr int stats_decimals = 6;

// What comes before the first row: the column names (and for JSON the opening bracket).
std::string stats_head(StatsFormat f);
// The row of one instance; `first` says whether it is the first row (JSON separates rows with
// commas). `name` is the file's name or path as given.
std::string stats_row(StatsFormat f, std::string_view name, const Stats& s, bool first);
// What comes after the last row.
std::string stats_tail(StatsFormat f);

}  // namespace instgen::tool
