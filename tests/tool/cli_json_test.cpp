// instgen list and verify with --format json: every object against the text report it stands
// for (or the generator's own text), in the same order, and the whole read by Python's parser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "helpers.hpp"

namespace instgen {
namespace {

namespace fs = std::filesystem;
using namespace test;

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> v;
  for (std::size_t p = 0; p < s.size();) {
    const std::size_t e = s.find('\n', p);
    v.push_back(s.substr(p, e - p));
    p = e + 1;
  }
  return v;
}

std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (const char c : s) (c == '"' || c == '\\' ? q += '\\' : q) += c;
  return q + "\"";
}

// The array around one object a line.
std::string array_of(const std::vector<std::string>& objects) {
  std::string s = "[";
  for (std::size_t i = 0; i < objects.size(); ++i) s += (i == 0 ? "\n  " : ",\n  ") + objects[i];
  return s + "\n]\n";
}

class CliJson : public Cli {
 protected:
  // Whether Python's json module reads `text` as an array of objects.
  bool parses(const std::string& text) {
    write_file(dir / "report.json", text);
    const std::string cmd =
        "python3 -c 'import json, sys; a = json.load(open(sys.argv[1])); "
        "sys.exit(not all(isinstance(o, dict) for o in a))' " +
        (dir / "report.json").string();
    return std::system(cmd.c_str()) == 0;
  }
};

TEST_F(CliJson, ListsFilesAndSums) {
  const std::vector<std::string> sel = {"-t", "II,IV", "-n", "5,7", "-i", "1-2", "--eol", "lf"};
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), sel.begin(), sel.end());
    return run(args);
  };
  std::vector<std::string> objects;
  for (const Type t : {Type::II, Type::IV}) {
    for (const int N : {5, 7}) {
      for (const int tt : {1, 2}) {
        const std::string text = instance_text(t, N, tt, Eol::lf);
        const std::string tag(type_tag(t));
        objects.push_back(
            "{\"file\": \"" + tag + "_" + std::to_string(N) + "_" + std::to_string(tt) +
            ".txt\", \"type\": \"" + tag + "\", \"N\": " + std::to_string(N) +
            ", \"instance\": " + std::to_string(tt) +
            ", \"lines\": " + std::to_string(std::count(text.begin(), text.end(), '\n')) +
            ", \"bytes\": " + std::to_string(text.size()) + "}");
      }
    }
  }
  const Result list = with({"list", "--format", "json", "-j", "3"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, array_of(objects));
  EXPECT_TRUE(parses(list.out));

  // The sums as sha256sum's lines give them ("SUM  NAME").
  const Result text = with({"list", "--sha256"}),
               json = with({"list", "--sha256", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  std::vector<std::string> sums;
  for (const std::string& l : lines_of(text.out))
    sums.push_back("{\"file\": " + quoted(l.substr(66)) +
                   ", \"sha256\": " + quoted(l.substr(0, 64)) + "}");
  EXPECT_EQ(sums.size(), 8u);
  EXPECT_EQ(json.out, array_of(sums));
  EXPECT_TRUE(parses(json.out));
}

TEST_F(CliJson, VerifiesFoldersAndFilesAsTheTextReportsThem) {
  // A folder with a file of each result: OK, differs, missing, not regular, truncated, and one
  // outside the selection.
  fs::create_directory(dir / "f");
  const std::string t1 = instance_text(Type::II, 5, 1), t2 = instance_text(Type::II, 5, 2);
  write_file(dir / "f" / "II_5_1.txt", t1);
  std::string spoiled = t2;
  spoiled[spoiled.size() - 3] = spoiled[spoiled.size() - 3] == '1' ? '2' : '1';
  write_file(dir / "f" / "II_5_2.txt", spoiled);
  fs::create_directory(dir / "f" / "II_5_4.txt");
  const std::string t5 = instance_text(Type::II, 5, 5);
  write_file(dir / "f" / "II_5_5.txt", t5.substr(0, t5.size() / 2));
  write_file(dir / "f" / "II_5_9.txt", instance_text(Type::II, 5, 9));
  const std::vector<std::string> args = {"verify", "-t", "II", "-n", "5", "-i", "1-5", "f"};
  const std::vector<std::pair<std::string, std::string>> results = {
      {"f/II_5_1.txt", "ok"},        {"f/II_5_2.txt", "differs"},
      {"f/II_5_3.txt", "missing"},   {"f/II_5_4.txt", "not_regular"},
      {"f/II_5_5.txt", "truncated"}, {"f/II_5_9.txt", "not_checked"}};

  std::vector<std::string> text_args = args, json_args = args;
  json_args.insert(json_args.end(), {"--format", "json"});
  const Result text = run(text_args), json = run(json_args);
  ASSERT_EQ(text.status, 1) << text.err;
  EXPECT_EQ(json.status, 1) << json.err;
  const std::vector<std::string> lines = lines_of(text.out);
  ASSERT_EQ(lines.size(), results.size() + 1) << text.out;
  std::vector<std::string> objects;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto& [path, result] = results[i];
    ASSERT_TRUE(lines[i].starts_with(path + ": ")) << lines[i];
    objects.push_back("{\"path\": " + quoted(path) + ", \"result\": \"" + result +
                      "\", \"message\": " + quoted(lines[i].substr(path.size() + 2)) + "}");
  }
  ASSERT_EQ(lines.back(), "5 files: 1 OK, 1 differs, 1 truncated, 1 missing, 1 not a regular file");
  objects.push_back(
      "{\"folder\": \"f\", \"files\": 5, \"ok\": 1, \"differs\": 1, \"unfinished_append\": 0, "
      "\"truncated\": 1, \"repeated\": 0, \"unreadable\": 0, \"missing\": 1, \"not_regular\": 1}");
  EXPECT_EQ(json.out, array_of(objects));
  EXPECT_TRUE(parses(json.out));

  // A file that cannot be read is in the array too, and still named on standard error.
  const Result files = run({"verify", "f/II_5_1.txt", "gone/II_5_1.txt", "--format", "json"});
  EXPECT_EQ(files.status, 2);
  EXPECT_EQ(files.out,
            array_of({"{\"path\": \"f/II_5_1.txt\", \"result\": \"ok\", \"message\": \"OK\"}",
                      "{\"path\": \"gone/II_5_1.txt\", \"result\": \"unreadable\", "
                      "\"message\": \"No such file or directory\"}"}));
  EXPECT_EQ(files.err, "instgen: gone/II_5_1.txt: No such file or directory\n");
  // --quiet still prints nothing.
  json_args.push_back("--quiet");
  const Result quiet = run(json_args);
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, "");
}

TEST_F(CliJson, RefusesAnotherFormat) {
  for (const char* sub : {"list", "verify"}) {
    const Result r = run({sub, "--format", "csv", "x"});
    EXPECT_EQ(r.status, 2) << sub;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("'csv' is not one of text, json"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace instgen
