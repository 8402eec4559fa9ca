// The independent verifier (bench/verify_msf.cpp) against known totals, and
// the tool against the verifier on generated graphs of every shape; plus the
// generator's promises that the benchmarks rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/binary_test.hpp"

namespace {

using mstweight::testing::expectLine;
using mstweight::testing::runProgram;
using mstweight::testing::RunResult;

class Verifier : public mstweight::testing::BinaryTest {
 protected:
  // Runs the generator with `options` into a scratch file and returns its path.
  std::string generate(const std::string& name, const std::vector<std::string>& options) {
    std::string path = (dir_ / name).string();
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-o", path});
    const RunResult result = runProgram(GENERATOR_BINARY, args);
    EXPECT_EQ(result.status, 0) << result.err;
    return path;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

TEST_F(Verifier, KnownTotals) {
  const struct {
    const char* input;
    const char* total;
  } cases[] = {
      {"", "0"},
      {"A B 4\nB C 1\nA C 3\n", "4"},
      {"A B 5\nC D 2\n", "7"},                                // a forest of two trees
      {"A B 5\nB A 3\n", "3"},                                // the later weight wins...
      {"A B 1\nB C 2\nA C 3\nC A 0\n", "1"},                  // ...lighter
      {"A B 1\nB C 2\nA C 0\nC A 9\n", "3"},                  // ...or heavier
      {"A A -5\nA B 2\n", "2"},                               // self-loops never count
      {"A B 2147483647\nB C 1\n", "1"},                       // no-edge weight
      {"A B 2147483647\nA B 6\n", "6"},                       // restated with a real weight
      {"A B 6\nA B 2147483647\n", "0"},                       // restated as no edge
      {"A B 2147483646\nB C 2147483646\n", "4294967292"},     // 64-bit total
      {"A B -2147483648\nB C -2147483648\n", "-4294967296"},  //
      {"A B 5kg C 1\n", "6"},                                 // digits end the weight
      {"A B 1.000\n", "1"},                                   // ".000" is a name
      {"A B +7\n", "7"},                                      //
      {"A B 0000000000000000000012\n", "12"},                 // leading zeros
      {"A B 3\nC D + 7\nE F 1\n", "3"},                       // a sign alone stops
      {"A B 3\nC D x\nE F 1\n", "3"},                         // no digits stops
      {"A B 3\nC D 2147483648\nE F 1\n", "3"},                // out of range stops
      {"A B 3\nC D -2147483649\nE F 1\n", "3"},               //
      {"A B 3\nC D 99999999999999999999999\nE F 1\n", "3"},   //
      {"A B 3\nC D", "3"},                                    // incomplete record
      {"A\tB\v1\f\rB C\r\n2 C\nA -4", "-3"},                  // any whitespace
      {"a\x80 b\xff 5\nb\xff \xc3\xa9 -1\n", "4"},            // any other byte
  };
  for (const auto& c : cases) {
    const std::string path = file("g.txt", c.input);
    expectLine(runProgram(VERIFIER_BINARY, {path}), c.total);
    expectLine(run({path}), c.total);
  }
}

TEST_F(Verifier, NamesWithNulBytes) {
  // Names differ only after a NUL byte: three vertices, not one.
  using namespace std::string_literals;
  const std::string path = file("g.txt", "a\0x b 5\na\0y b 2\na\0x a\0y 1\n"s);
  expectLine(runProgram(VERIFIER_BINARY, {path}), "3");
  expectLine(run({path}), "3");
}

TEST_F(Verifier, BundledExamples) {
  const std::string examples = MSTWEIGHT_EXAMPLES;
  expectLine(runProgram(VERIFIER_BINARY, {examples + "/triangle.txt"}), "4");
  expectLine(runProgram(VERIFIER_BINARY, {examples + "/two_components.txt"}), "7");
}

TEST_F(Verifier, ToolAgreesOnGeneratedShapes) {
  const std::vector<std::vector<std::string>> graphs = {
      {"--records", "20000"},
      {"--records", "20000", "--vertices", "300", "--weights", "small", "--dup-frac", "0.05",
       "--self-frac", "0.01"},
      {"--records", "6000", "--vertices", "5000", "--weights", "int32", "--names", "numeric"},
      {"--records", "5000", "--names", "long", "--name-len", "12", "--dup-frac", "0.3"},
      {"--shape", "rmat", "--records", "20000", "--seed", "9"},
      {"--shape", "rmat", "--records", "20000", "--vertices", "64", "--weights", "small"},
      {"--shape", "grid", "--rows", "60", "--cols", "90", "--grid-drop", "0.3", "--grid-diag",
       "0.2", "--dup-frac", "0.1"},
      {"--shape", "grid", "--rows", "1", "--cols", "500", "--grid-drop", "0.1"},
      {"--shape", "bipartite", "--records", "20000", "--self-frac", "0.01"},
      {"--shape", "bipartite", "--records", "3000", "--vertices", "6000", "--weights", "int32"},
      {"--shape", "repeats", "--records", "30000"},
      {"--shape", "repeats", "--records", "30000", "--vertices", "6000", "--weights", "small"},
      {"--shape", "star", "--records", "20000", "--dup-frac", "0.1"},
      {"--shape", "path", "--records", "20000", "--weights", "small", "--self-frac", "0.01"},
      {"--shape", "path", "--records", "20000", "--weights", "descending", "--dup-frac", "0.05"},
      {"--records", "20000", "--vertices", "3000", "--weights", "equal", "--dup-frac", "0.05",
       "--self-frac", "0.01"},
      {"--shape", "grid", "--rows", "50", "--cols", "60", "--weights", "equal"},
      {"--records", "20000", "--vertices", "200"},  // dense: most pairs stated
      {"--records", "20000", "--names", "prefixed", "--name-len", "50", "--dup-frac", "0.05"},
      {"--shape", "repeats", "--records", "20000", "--pairs", "1"},
      {"--shape", "repeats", "--records", "20000", "--pairs", "40", "--weights", "int32"},
  };
  int index = 0;
  for (const std::vector<std::string>& options : graphs) {
    const std::string path = generate("g" + std::to_string(index++) + ".txt", options);
    const RunResult verified = runProgram(VERIFIER_BINARY, {path});
    std::string shown;
    for (const std::string& option : options) shown += option + " ";
    ASSERT_EQ(verified.status, 0) << shown;
    EXPECT_NE(verified.out, "0\n") << shown;
    expectLine(run({path}), verified.out.substr(0, verified.out.size() - 1));
  }
}

// The known-answer mode's total, written by the generator, is what the
// verifier and the tool find: on a graph of restated, self-looped and decoy
// records, and on one large enough (over 8 MiB) for the tool's parallel
// program where several CPUs are allowed. Only the uniform shape has it.
TEST_F(Verifier, KnownAnswerIsTheTotal) {
  const std::vector<std::vector<std::string>> graphs = {
      {"--records", "3000", "--dup-frac", "0.3", "--self-frac", "0.05", "--seed", "2"},
      {"--records", "400000", "--dup-frac", "0.05", "--self-frac", "0.01", "--names", "numeric"},
      {"--records", "500", "--vertices", "2000"},  // fewer records than the tree: a forest
  };
  int index = 0;
  for (const std::vector<std::string>& options : graphs) {
    const std::string answerPath = (dir_ / ("answer" + std::to_string(index))).string();
    std::vector<std::string> withAnswer = options;
    withAnswer.insert(withAnswer.end(), {"--answer", answerPath});
    const std::string path = generate("k" + std::to_string(index++) + ".txt", withAnswer);
    std::string answer = read(answerPath);
    ASSERT_FALSE(answer.empty());
    answer.pop_back();  // the line feed
    expectLine(runProgram(VERIFIER_BINARY, {path}), answer);
    expectLine(run({path}), answer);
  }
  const RunResult other =
      runProgram(GENERATOR_BINARY, {"--shape", "rmat", "--answer", (dir_ / "a").string()});
  EXPECT_EQ(other.status, 2);
}

TEST_F(Verifier, GeneratorIsDeterministic) {
  const std::vector<std::string> options = {"--shape",    "repeats", "--records",   "4000",
                                            "--dup-frac", "0.1",     "--self-frac", "0.1",
                                            "--seed",     "5"};
  const std::string first = read(generate("a.txt", options));
  EXPECT_EQ(first, read(generate("b.txt", options)));
  std::vector<std::string> otherSeed = options;
  otherSeed.back() = "6";
  EXPECT_NE(first, read(generate("c.txt", otherSeed)));
  const RunResult toStdout = runProgram(GENERATOR_BINARY, options);
  EXPECT_EQ(toStdout.out, first);
}

TEST_F(Verifier, GeneratorShapes) {
  // Uniform: exactly --records records, the first vertices - 1 a tree joining
  // each new vertex to an earlier one.
  const std::vector<std::string> uniform =
      lines(read(generate("u.txt", {"--records", "500", "--vertices", "100"})));
  ASSERT_EQ(uniform.size(), 500U);
  for (int i = 1; i < 100; ++i) {
    std::istringstream record(uniform[static_cast<std::size_t>(i - 1)]);
    std::string a;
    std::string b;
    long long weight = 0;
    record >> a >> b >> weight;
    EXPECT_EQ(a, "v" + std::to_string(i));
    EXPECT_LT(std::stoi(b.substr(1)), i);
    EXPECT_GE(weight, -1000000);
    EXPECT_LE(weight, 1000000);
  }

  // Restated pairs and self-loops come on top of the base records.
  const std::size_t withExtras = lines(read(generate("x.txt", {"--records", "10000", "--dup-frac",
                                                               "0.1", "--self-frac", "0.1"})))
                                     .size();
  EXPECT_GT(withExtras, 11600U);
  EXPECT_LT(withExtras, 12400U);

  // Grid: a full grid without drops has every street, numbered row-major.
  const std::vector<std::string> grid =
      lines(read(generate("g.txt", {"--shape", "grid", "--rows", "3", "--cols", "4", "--grid-drop",
                                    "0", "--grid-diag", "0", "--weights", "small"})));
  ASSERT_EQ(grid.size(), 17U);  // 3 * 3 across, 2 * 4 down
  EXPECT_EQ(grid[0].substr(0, 6), "v0 v1 ");
  EXPECT_EQ(grid[1].substr(0, 6), "v0 v4 ");

  // Bipartite: URL-like names of 20 to 40 bytes, users on the left.
  const std::vector<std::string> bipartite =
      lines(read(generate("b.txt", {"--shape", "bipartite", "--records", "2000"})));
  std::map<std::string, int> itemDegrees;
  for (const std::string& line : bipartite) {
    std::istringstream record(line);
    std::string user;
    std::string item;
    record >> user >> item;
    EXPECT_EQ(user.substr(0, 2), "u/");
    EXPECT_EQ(item.substr(0, 25), "https://example.org/item/");
    for (const std::string* name : {&user, &item}) {
      EXPECT_GE(name->size(), 20U) << *name;
      EXPECT_LE(name->size(), 40U) << *name;
    }
    ++itemDegrees[item];
  }
  std::vector<int> degrees;
  degrees.reserve(itemDegrees.size());
  for (const auto& [item, degree] : itemDegrees) degrees.push_back(degree);
  std::sort(degrees.begin(), degrees.end());
  EXPECT_GE(degrees.back(), 10 * degrees[degrees.size() / 2]);  // skewed

  // Star and path: record i joins the hub, or vertex i, to vertex i + 1.
  const std::vector<std::string> star =
      lines(read(generate("s.txt", {"--shape", "star", "--records", "4"})));
  const std::vector<std::string> path =
      lines(read(generate("p.txt", {"--shape", "path", "--records", "4"})));
  ASSERT_EQ(star.size(), 4U);
  ASSERT_EQ(path.size(), 4U);
  EXPECT_EQ(star[3].substr(0, 6), "v0 v4 ");
  EXPECT_EQ(path[3].substr(0, 6), "v3 v4 ");

  // Long names have exactly --name-len bytes.
  for (const std::string& line : lines(
           read(generate("l.txt", {"--records", "300", "--names", "long", "--name-len", "17"})))) {
    EXPECT_EQ(line.find(' '), 17U) << line;
  }

  // Repeats: every pair stated about five times.
  const std::vector<std::string> repeats = lines(
      read(generate("r.txt", {"--shape", "repeats", "--records", "5000", "--vertices", "1000"})));
  std::map<std::pair<std::string, std::string>, int> statements;
  for (const std::string& line : repeats) {
    std::istringstream record(line);
    std::string a;
    std::string b;
    record >> a >> b;
    ++statements[std::minmax(a, b)];
  }
  EXPECT_GT(statements.size(), 900U);
  for (const auto& [pair, count] : statements) EXPECT_EQ(count % 5, 0) << pair.first;

  // One pair: every record states v0 and v1, the weights vary.
  std::map<std::string, int> weightsOfOnePair;
  for (const std::string& line : lines(
           read(generate("o.txt", {"--shape", "repeats", "--records", "1000", "--pairs", "1"})))) {
    std::istringstream record(line);
    std::string a;
    std::string b;
    std::string weight;
    record >> a >> b >> weight;
    EXPECT_TRUE((a == "v0" && b == "v1") || (a == "v1" && b == "v0")) << line;
    ++weightsOfOnePair[weight];
  }
  EXPECT_GT(weightsOfOnePair.size(), 900U);
  EXPECT_EQ(runProgram(GENERATOR_BINARY, {"--shape", "star", "--pairs", "1"}).status, 2);
}

// The weights that are no draw: descending (record i of a path weighs
// records - i) and equal, which states the same pairs as drawn weights.
TEST_F(Verifier, GeneratorWeightsByPosition) {
  const std::vector<std::string> descending = lines(
      read(generate("d.txt", {"--shape", "path", "--records", "50", "--weights", "descending"})));
  ASSERT_EQ(descending.size(), 50U);
  for (std::size_t i = 0; i < descending.size(); ++i) {
    EXPECT_EQ(descending[i], "v" + std::to_string(i) + " v" + std::to_string(i + 1) + " " +
                                 std::to_string(50 - i));
  }

  const std::vector<std::string> options = {"--records", "2000",        "--dup-frac",
                                            "0.1",       "--self-frac", "0.1"};
  std::vector<std::string> equalOptions = options;
  equalOptions.insert(equalOptions.end(), {"--weights", "equal"});
  const std::vector<std::string> drawn = lines(read(generate("w.txt", options)));
  const std::vector<std::string> equal = lines(read(generate("e.txt", equalOptions)));
  ASSERT_EQ(equal.size(), drawn.size());
  for (std::size_t i = 0; i < equal.size(); ++i) {
    const std::size_t cut = drawn[i].rfind(' ') + 1;
    EXPECT_EQ(equal[i], drawn[i].substr(0, cut) + "1");
  }
}

// Prefixed names: --name-len bytes, all of them the same but for the last six,
// one name a vertex.
TEST_F(Verifier, GeneratorPrefixedNames) {
  std::istringstream in(
      read(generate("n.txt", {"--records", "300", "--names", "prefixed", "--name-len", "50"})));
  std::map<std::string, int> names;
  for (std::string name; in >> name;) {
    ++names[name];
    in >> name;
    ++names[name];
    in >> name;  // the weight
  }
  ASSERT_EQ(names.size(), 60U);  // records / 5 vertices, all on the tree
  const std::string& first = names.begin()->first;
  for (const auto& [name, count] : names) {
    EXPECT_EQ(name.size(), 50U) << name;
    EXPECT_EQ(name.substr(0, 44), first.substr(0, 44)) << name;
  }
}

}  // namespace
