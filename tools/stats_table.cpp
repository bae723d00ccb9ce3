#include "tools/stats_table.hpp"

#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "tools/json.hpp"

namespace instgen::tool {

namespace {

// Exact hundredths with two decimals: 1234 is "12.34", -5 is "-0.05".
std::string hundredths_text(std::int64_t k) {
  const std::uint64_t m = k < 0 ? 0 - static_cast<std::uint64_t>(k) : static_cast<std::uint64_t>(k);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%02" PRIu64, k < 0 ? "-" : "", m / 100, m % 100);
  return buf;
}

std::string fixed_text(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", stats_decimals, x);
  return buf;
}

std::string count_text(std::uint64_t n) { return std::to_string(n); }

// The columns, in order: the key (CSV's and JSON's name, the tables' heading), the width in
// the aligned formats, and the cell's text. The name column comes first and is the only text.
struct Column {
  const char* key;
  int width;
  std::string (*cell)(const Stats&);
};
constexpr Column columns[] = {
    {"N", 6, [](const Stats& s) { return std::to_string(s.N); }},
    {"weight_sum", 11, [](const Stats& s) { return hundredths_text(s.weights.sum); }},
    {"weight_min", 10, [](const Stats& s) { return hundredths_text(s.weights.min); }},
    {"weight_max", 10, [](const Stats& s) { return hundredths_text(s.weights.max); }},
    {"weight_mean", 11, [](const Stats& s) { return fixed_text(s.weights.mean); }},
    {"pair_min", 8, [](const Stats& s) { return hundredths_text(s.pairs.min); }},
    {"pair_max", 8, [](const Stats& s) { return hundredths_text(s.pairs.max); }},
    {"pair_mean", 10, [](const Stats& s) { return fixed_text(s.pairs.mean); }},
    {"pair_std", 9, [](const Stats& s) { return fixed_text(s.pairs.std); }},
    {"negative", 9, [](const Stats& s) { return count_text(s.pairs.negative); }},
    {"zero", 9, [](const Stats& s) { return count_text(s.pairs.zero); }},
    {"positive", 9, [](const Stats& s) { return count_text(s.pairs.positive); }},
};
constexpr const char* name_key = "name";
constexpr int name_width = 22;

// Appends s to out, padded with blanks to `width` on the right (left-aligned) or the left.
void put(std::string& out, std::string_view s, int width, bool left) {
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t fill = s.size() < w ? w - s.size() : 0;
  if (!left) out.append(fill, ' ');
  out.append(s);
  if (left) out.append(fill, ' ');
}

// A CSV field, quoted when it holds a separator, a quote or a line end (RFC 4180).
std::string csv_field(std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// A Markdown cell: a '|' would end it.
std::string markdown_cell(std::string_view s) {
  std::string out;
  for (char c : s) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

}  // namespace

std::string stats_head(StatsFormat f) {
  std::string s;
  switch (f) {
    case StatsFormat::table:
      put(s, name_key, name_width, true);
      for (const Column& c : columns) {
        s += ' ';
        put(s, c.key, c.width, false);
      }
      return s + '\n';
    case StatsFormat::csv:
      s = name_key;
      for (const Column& c : columns) (s += ',') += c.key;
      return s + '\n';
    case StatsFormat::json:
      return std::string(json_head);
    case StatsFormat::markdown: {
      // Each cell is its text with a blank either side; the rule's colons align the columns.
      std::string rule = "|:";
      rule.append(name_width + 1, '-');
      s = "| ";
      put(s, name_key, name_width, true);
      for (const Column& c : columns) {
        s += " | ";
        put(s, c.key, c.width, false);
        rule += '|';
        rule.append(static_cast<std::size_t>(c.width) + 1, '-');
        rule += ':';
      }
      return s + " |\n" + rule + "|\n";
    }
  }
  return s;
}

std::string stats_row(StatsFormat f, std::string_view name, const Stats& st, bool first) {
  std::string s;
  switch (f) {
    case StatsFormat::table:
      put(s, name, name_width, true);
      for (const Column& c : columns) {
        s += ' ';
        put(s, c.cell(st), c.width, false);
      }
      return s + '\n';
    case StatsFormat::csv:
      s = csv_field(name);
      for (const Column& c : columns) (s += ',') += c.cell(st);
      return s + '\n';
    case StatsFormat::json: {
      JsonObject o;
      o.add(name_key, name);
      for (const Column& c : columns) o.add_number(c.key, c.cell(st));
      return json_row(o.text(), first);
    }
    case StatsFormat::markdown:
      s = "| ";
      put(s, markdown_cell(name), name_width, true);
      for (const Column& c : columns) {
        s += " | ";
        put(s, c.cell(st), c.width, false);
      }
      return s + " |\n";
  }
  return s;
}

std::string stats_tail(StatsFormat f) {
  switch (f) {
    case StatsFormat::table:
    case StatsFormat::csv:
    case StatsFormat::markdown:
      return {};
    case StatsFormat::json:
      return std::string(json_tail);
  }
  return {};
}

}  // namespace instgen::tool
