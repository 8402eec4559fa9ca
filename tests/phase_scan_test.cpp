// The phase scan against the reader itself: from each entry phase it must end
// where the reader ends, with the same open names and the same read errors,
// wherever buffer and read boundaries fall; chained over a cut input it must
// give what the reader gives over the whole.
#include "app/phase_scan.hpp"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/edge_list_reader.hpp"
#include "support/memory_source.hpp"

namespace mstweight {
namespace {

using testing::MemorySource;

// The reader's end of `input` entered with `phase` names open: empty
// stand-ins, which the names it reports show where they stay open.
PhaseExit readerExit(std::string_view input, std::size_t phase, bool failAtEnd) {
  MemorySource source(input, 3, failAtEnd);
  const std::string_view standIns[2] = {"", ""};
  EdgeListReader reader(source, 5, std::span<const std::string_view>(standIns, phase));
  PhaseExit exit;
  exit.readError =
      reader.forEachBatch([](std::span<const EdgeRecord>) {}) == EdgeListReader::Outcome::readError;
  if (exit.readError) return exit;
  exit.ending = reader.ending();
  const std::size_t open = EdgeListReader::namesCarried(exit.ending);
  if (open >= 1) exit.names[0] = std::string(reader.unfinishedRecord().name1);
  if (open == 2) exit.names[1] = std::string(reader.unfinishedRecord().name2);
  return exit;
}

std::string describe(const PhaseExit& exit) {
  if (exit.readError) return "read error";
  static const char* const kEndings[] = {"between records", "bad record", "one name", "two names"};
  return std::string(kEndings[static_cast<int>(exit.ending)]) + " [" + exit.names[0] + "] [" +
         exit.names[1] + "]";
}

// Every kind of token: names, weights plain and glued, signs, numbers out of
// range, names that look like numbers, a name longer than the buffers.
std::string randomInput(std::mt19937_64& random) {
  static const std::vector<std::string> tokens = {"a",
                                                  "B",
                                                  "kg",
                                                  "7",
                                                  "42",
                                                  "007",
                                                  "-3",
                                                  "+5",
                                                  "5kg",
                                                  "12+3",
                                                  "0x1F",
                                                  "1.5",
                                                  "-",
                                                  "+",
                                                  "+-5",
                                                  "-x",
                                                  "x",
                                                  "2147483647",
                                                  "2147483648",
                                                  "-2147483648",
                                                  "-2147483649",
                                                  "99999999999",
                                                  "2147483647kg",
                                                  "123456789",
                                                  "12345678",
                                                  std::string(40, 'n'),
                                                  "\xff\x80"};
  static const char* const separators[] = {" ", "\n", "\t", "  \n ", "\r\n", "\v\f"};
  std::string input = random() % 4 == 0 ? " " : "";
  const std::size_t count = random() % 24;
  for (std::size_t i = 0; i < count; ++i) {
    input += tokens[random() % tokens.size()];
    input += separators[random() % std::size(separators)];
  }
  // Sometimes a last token without whitespace after it: the end ends it.
  if (random() % 3 == 0) input += tokens[random() % tokens.size()];
  return input;
}

TEST(PhaseScan, EndsAsTheReaderFromEachEntryPhase) {
  std::mt19937_64 random(20261225);
  for (int round = 0; round < 3000; ++round) {
    const std::string input = randomInput(random);
    const bool failAtEnd = round % 3 == 0;
    const std::size_t block = 1 + random() % 40;
    const std::size_t perRead = 1 + random() % 9;
    MemorySource source(input, perRead, failAtEnd);
    const std::array<PhaseExit, 3> exits = scanPhases(source, block);
    for (std::size_t phase = 0; phase < 3; ++phase) {
      ASSERT_EQ(describe(exits[phase]), describe(readerExit(input, phase, failAtEnd)))
          << "phase " << phase << ", buffer " << block << ", reads of " << perRead
          << (failAtEnd ? ", then a read error" : "") << ", input "
          << ::testing::PrintToString(input);
    }
  }
}

// A read error after a record that ends the input is never met, from any
// phase; one before it is.
TEST(PhaseScan, ReadErrorOnlyWhereTheReaderMeetsOne) {
  const std::string input = "A B 1 C D x E F 2 G H";
  for (std::size_t cut = 0; cut <= input.size(); ++cut) {
    const std::string_view delivered = std::string_view(input).substr(0, cut);
    MemorySource source(delivered, 2, /*failAtEnd=*/true);
    const std::array<PhaseExit, 3> exits = scanPhases(source, 4);
    for (std::size_t phase = 0; phase < 3; ++phase) {
      EXPECT_EQ(describe(exits[phase]), describe(readerExit(delivered, phase, true)))
          << "phase " << phase << ", error after " << cut << " bytes";
    }
  }
}

// Cut at two places between tokens, scanned stretch by stretch and chained:
// the names carried through stretches of one token or none, and glued
// names, come out as the reader over the whole input leaves them.
TEST(PhaseScan, ChainedStretchesEndAsTheWholeInput) {
  const char* const inputs[] = {
      "A B 1 C D 2 E",  "A B 1 C D 2 E F", "A B 5kg C 2 D",   "A B 5kg C",       "A B 5kg",
      "A B 7 C D",      "A\nB\n7\nC\nD\n", "1 2 3 4 5 6 7 8", "A B 1 C D x E F", "A  B   3",
      "A B 2147483648", "A B +",           "A B 3 C 4kg5 D"};
  for (const std::string_view input : inputs) {
    const std::string expected = describe(readerExit(input, 0, false));
    std::vector<std::size_t> cuts = {0};  // after each whitespace byte
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (input[i] == ' ' || input[i] == '\n') cuts.push_back(i + 1);
    }
    cuts.push_back(input.size());
    for (const std::size_t first : cuts) {
      for (const std::size_t second : cuts) {
        if (second < first) continue;
        const std::string_view stretches[] = {
            input.substr(0, first), input.substr(first, second - first), input.substr(second)};
        OpenRecord open;
        PhaseExit last;
        for (const std::string_view stretch : stretches) {
          MemorySource source(stretch, 4);
          last = scanPhases(source, 3)[open.count];
          if (last.ending == EdgeListReader::Ending::badRecord) break;
          open = afterStretch(open, PhaseExit(last));
          last.names = open.names;
        }
        EXPECT_EQ(describe(last), expected)
            << "input " << ::testing::PrintToString(std::string(input)) << " cut at " << first
            << " and " << second;
      }
    }
  }
}

TEST(PhaseScan, LinesHoldWholeRecords) {
  const struct {
    const char* sample;
    bool holds;
  } cases[] = {
      {"A B 1\nC D 2\n", true},
      {"A B 1 C D 2\nE F 3\n", true},  // two records a line
      {"\n\nA B 1\r\n", true},
      {"A B 1\nC D", true},       // the cut-off last line does not count
      {"A B x\nC\n", true},       // nothing after the end of the input counts
      {"A\nB\n1\n", false},       // one token a line
      {"A B\n1\n", false},        //
      {"A B 5kg\nC 1\n", false},  // a glued name opens a record
      {"A B 1 C D 2", false},     // no line feed
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(linesHoldWholeRecords(c.sample), c.holds) << ::testing::PrintToString(c.sample);
  }
}

}  // namespace
}  // namespace mstweight
