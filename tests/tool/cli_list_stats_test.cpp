// instgen list and stats as a user runs them: the canonical files with their sizes and sums,
// other selections judged by sha256sum, and the figures of selections, files and folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <instgen/canonical.hpp>
#include <instgen/stats.hpp>
#include <sstream>

#include "helpers.hpp"
#include "tools/stats_table.hpp"

namespace instgen {
namespace {

namespace fs = std::filesystem;
using namespace test;

TEST_F(Cli, ListsTheCanonicalFilesWithTheirSizes) {
  const Result r = run({"list"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  for (std::size_t p = 0; p < r.out.size();) {
    const std::size_t e = r.out.find('\n', p);
    lines.push_back(r.out.substr(p, e - p));
    p = e + 1;
  }
  ASSERT_EQ(lines.size(), canonical_file_count + 2u);  // header, the files, total
  // Sizes of the home platform's files.
  const std::pair<const char*, const char*> known[] = {{"I_3000_1.txt", "91190442"},
                                                       {"II_3000_1.txt", "91188490"},
                                                       {"III_3000_1.txt", "91189506"},
                                                       {"IV_3000_1.txt", "92688658"}};
  for (const auto& [name, bytes] : known) {
    const std::string row = std::string(name) + " ";
    const auto it = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.starts_with(row); });
    ASSERT_NE(it, lines.end()) << name;
    EXPECT_TRUE(it->ends_with(std::string(" 4501501       ") + bytes)) << *it;
  }
  EXPECT_TRUE(lines[canonical_file_count].starts_with(last_canonical_file() + " "))
      << lines[canonical_file_count];
  // The library's table of canonical files holds the sizes the generator writes.
  for (std::size_t i = 0; i < canonical_files().size(); ++i) {
    const CanonicalFile& f = canonical_files()[i];
    std::istringstream row(lines[i + 1]);
    std::string name, type, N, tt, count, bytes;
    row >> name >> type >> N >> tt >> count >> bytes;
    EXPECT_EQ(name, f.name);
    EXPECT_EQ(bytes, std::to_string(f.bytes)) << name;
  }

  const Result small = run({"list", "--type", "II", "--n", "7", "--instances", "2", "--eol", "lf"});
  ASSERT_EQ(small.status, 0);
  EXPECT_NE(small.out.find(std::to_string(test::instance_text(Type::II, 7, 2, Eol::lf).size())),
            std::string::npos)
      << small.out;
}

TEST_F(Cli, ListsSha256Sums) {
  Result r = run({"list", "--sha256"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string want;
  for (const CanonicalFile& f : canonical_files())
    want += std::string(f.sha256) + "  " + std::string(f.name) + "\n";
  EXPECT_EQ(r.out, want);

  // Any other selection is computed; coreutils' sha256sum is the judge.
  const std::vector<std::vector<std::string>> selections = {
      {"-t", "II,IV", "-n", "7,30", "-i", "1-2,11", "--eol", "lf"},
      {"-t", "I", "-n", "3000", "-i", "1,11", "-s", "1"},
      {"-t", "III", "-n", "3000", "-i", "10-11"},  // one from the table, one computed
  };
  for (const auto& sel : selections) {
    SCOPED_TRACE(testing::PrintToString(sel));
    test::TempDir d;
    auto gen = std::vector<std::string>{"generate", "-o", d.path().string()};
    gen.insert(gen.end(), sel.begin(), sel.end());
    ASSERT_EQ(run(gen).status, 0);
    auto list = std::vector<std::string>{"list", "--sha256"};
    list.insert(list.end(), sel.begin(), sel.end());
    r = run(list);
    ASSERT_EQ(r.status, 0) << r.err;
    test::write_file(d / "SUMS", r.out);
    const std::string check =
        "cd '" + d.path().string() + "' && sha256sum --quiet -c SUMS >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'),
              static_cast<long>(names_in(d.path()).size() - 1));
  }
}

// By default the canonical set, drawn; files and folders read, each file's row the same
// figures as the instance drawn; a file that cannot be read is named and fails the run.
TEST_F(Cli, StatsOfASelectionAndOfFiles) {
  const auto lines_of = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l + "\n");
    return lines;
  };
  using tool::StatsFormat;
  const Result all = run({"stats", "-j", "2"});
  ASSERT_EQ(all.status, 0) << all.err;
  const auto rows = lines_of(all.out);
  ASSERT_EQ(rows.size(), canonical_file_count + 1u);
  EXPECT_EQ(rows[0], tool::stats_head(StatsFormat::table));
  EXPECT_EQ(rows[1],
            tool::stats_row(StatsFormat::table, "I_3000_1.txt", stats(Type::I, 3000, 1), true));
  for (std::size_t i = 0; i < canonical_files().size(); ++i)
    EXPECT_TRUE(rows[i + 1].starts_with(std::string(canonical_files()[i].name) + " "))
        << rows[i + 1];

  ASSERT_EQ(run({"generate", "-t", "I,III", "-n", "40", "-i", "1-2", "-o", "d"}).status, 0);
  fs::remove(dir / "d" / "III_40_2.txt");
  ASSERT_EQ(run({"generate", "-t", "III", "-n", "40", "-i", "2", "--compress", "gz", "--eol", "lf",
                 "-o", "d"})
                .status,
            0);
  fs::create_directory(dir / "empty");
  test::write_file(dir / "bad.txt", "3\n1 x\n");
  const Result r = run({"stats", "--format", "csv", "d/I_40_2.txt", "gone.txt", "d", "empty",
                        "bad.txt", "-t", "I,III", "-n", "40", "-i", "1-2"});
  EXPECT_EQ(r.status, 1);
  const std::pair<std::string, std::tuple<Type, int>> want[] = {
      {"d/I_40_2.txt", {Type::I, 2}},
      {"d/I_40_1.txt", {Type::I, 1}},
      {"d/I_40_2.txt", {Type::I, 2}},
      {"d/III_40_1.txt", {Type::III, 1}},
      {"d/III_40_2.txt.gz", {Type::III, 2}}};
  std::string out = tool::stats_head(StatsFormat::csv);
  for (const auto& [path, which] : want)
    out += tool::stats_row(StatsFormat::csv, path,
                           stats(std::get<0>(which), 40, std::get<1>(which)), false);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err,
            "instgen: empty: holds no file of the selection\ninstgen: gone.txt: No such file or "
            "directory\n"
            "instgen: bad.txt: line 2: expected the weight line of item 1, found \"1 x\"\n")
      << r.err;
}

}  // namespace
}  // namespace instgen
