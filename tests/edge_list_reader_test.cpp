#include "app/edge_list_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/digit_word.hpp"
#include "app/weight_grammar.hpp"
#include "app/whitespace_mask.hpp"
#include "app/whitespace_scan.hpp"
#include "support/memory_source.hpp"

namespace mstweight {
namespace {

using testing::extractWithStream;
using testing::MemorySource;
using testing::readAll;
using testing::Record;

struct GrammarCase {
  const char* label;
  std::string input;
  std::vector<Record> expected;
};

const std::vector<GrammarCase>& grammarCases() {
  using namespace std::string_literals;
  static const std::vector<GrammarCase> cases = {
      {"one line", "A B 4 B C 1 A C 3", {{"A", "B", 4}, {"B", "C", 1}, {"A", "C", 3}}},
      {"nine lines", "A\nB\n4\nB\nC\n1\nA\nC\n3\n", {{"A", "B", 4}, {"B", "C", 1}, {"A", "C", 3}}},
      {"crlf", "A B 4\r\nB C 1\r\n", {{"A", "B", 4}, {"B", "C", 1}}},
      {"every whitespace byte", "a\tb\v1\fc\rd \n2", {{"a", "b", 1}, {"c", "d", 2}}},
      {"no final line end", "A B 4", {{"A", "B", 4}}},
      {"empty", "", {}},
      {"only whitespace", " \t\r\n\v\f ", {}},
      {"weight not a number", "A B 2 C D x E F 1", {{"A", "B", 2}}},
      {"truncated record", "A B 2 C D", {{"A", "B", 2}}},
      {"signs and leading zeros",
       "A B +5 C D 007 E F -3",
       {{"A", "B", 5}, {"C", "D", 7}, {"E", "F", -3}}},
      {"many leading zeros", "A B 000000000000000000000000000042", {{"A", "B", 42}}},
      {"32-bit extremes",
       "A B 2147483647 C D -2147483648",
       {{"A", "B", 2147483647}, {"C", "D", -2147483647 - 1}}},
      {"just past the top", "A B 1 C D 2147483648 E F 1", {{"A", "B", 1}}},
      {"just past the bottom", "A B 1 C D -2147483649 E F 1", {{"A", "B", 1}}},
      {"twenty digits", "A B 99999999999999999999 C D 1", {}},
      {"digits then letters", "A B 5kg C 1", {{"A", "B", 5}, {"kg", "C", 1}}},
      {"decimal point", "A B 1.000 C 2", {{"A", "B", 1}, {".000", "C", 2}}},
      {"exponent", "A B 1e3 C 2", {{"A", "B", 1}, {"e3", "C", 2}}},
      {"hex prefix", "A B 0x10 C 1", {{"A", "B", 0}, {"x10", "C", 1}}},
      {"sign alone", "A B - C D 1", {}},
      {"sign at the end", "A B +", {}},
      {"two signs", "A B +-5", {}},
      {"sign then space", "A B + 5", {}},
      {"names that look like numbers", "-5 +7 1 007 x 2", {{"-5", "+7", 1}, {"007", "x", 2}}},
      {"case matters", "a A 1", {{"a", "A", 1}}},
      {"NUL and high bytes in names",
       "\0a \xff\x80 3 \xc3\xa9 \0 4"s,
       {{"\0a"s, "\xff\x80", 3}, {"\xc3\xa9", "\0"s, 4}}},
      {"NUL is not whitespace", "A B 1\0C D 2"s, {{"A", "B", 1}, {"\0C"s, "D", 2}}},
  };
  return cases;
}

TEST(EdgeListReader, GrammarTable) {
  for (const GrammarCase& c : grammarCases()) {
    EXPECT_EQ(readAll(c.input), c.expected) << c.label;
    // The table itself is checked against stream extraction.
    EXPECT_EQ(extractWithStream(c.input), c.expected) << c.label;
  }
}

// Block and read sizes that put buffer boundaries inside every token: a sign
// split from its digits, a digit run split in two, a name split anywhere.
TEST(EdgeListReader, BoundariesAnywhereChangeNothing) {
  for (const GrammarCase& c : grammarCases()) {
    for (std::size_t block : {1, 2, 3, 5, 8, 64}) {
      for (std::size_t piece : {1, 2, 7, 1 << 20}) {
        EXPECT_EQ(readAll(c.input, block, piece), c.expected)
            << c.label << " block " << block << " piece " << piece;
      }
    }
  }
}

// Whether the reader takes no record from `a b `, the weight token's start
// `token`, then any of the continuations: so that whatever more bytes come,
// the input ends at this record.
bool readerEndsInputAt(const std::string& token) {
  for (const char* more : {"", "0", "9", "99999999999", "x", " "}) {
    if (!readAll("a b " + token + more + "\n").empty()) return false;
  }
  return true;
}

// The stream's test of an open weight token against the reader itself, on a
// table of every kind of token start.
TEST(WeightGrammar, PrefixEndsInputExactlyWhereTheReaderTakesNoRecord) {
  struct PrefixCase {
    const char* token;
    bool endsInput;
  };
  const PrefixCase cases[] = {
      {"", false},
      {"+", false},
      {"-", false},
      {"0", false},
      {"7", false},
      {"+7", false},
      {"-7", false},
      {"214748364", false},
      {"2147483647", false},
      {"2147483648", true},
      {"-2147483648", false},
      {"-2147483649", true},
      {"+2147483648", true},
      {"4294967296", true},
      {"0000000000002147483647", false},
      {"-0000000000002147483648", false},
      {"0000000000002147483648", true},
      {"00000000000000000000000000", false},
      {"99999999999", true},
      {"-99999999999999999999999", true},
      {"5kg", false},
      {"-5kg", false},
      {"2147483648kg", true},
      {"-2147483648kg", false},
      {"x", true},
      {"kg", true},
      {"+x", true},
      {"-x", true},
      {"+-5", true},
      {"--5", true},
      {"++", true},
      {"/", true},  // the bytes next to the digits
      {":", true},
      {"-:", true},
      {"\xff", true},
      {"\xb0", true},
      {"+\x80", true},
  };
  for (const PrefixCase& c : cases) {
    EXPECT_EQ(readerEndsInputAt(c.token), c.endsInput) << "table: '" << c.token << "'";
    EXPECT_EQ(weightPrefixEndsInput(c.token), c.endsInput) << "'" << c.token << "'";
  }
  // Every token of up to four bytes among signs, digits, the bytes next to
  // them, a letter and a high byte.
  const std::string alphabet = "+-0159/:x\xb9";
  std::string token;
  std::vector<std::size_t> at;
  while (at.size() <= 4) {
    token.clear();
    for (const std::size_t i : at) token += alphabet[i];
    ASSERT_EQ(weightPrefixEndsInput(token), readerEndsInputAt(token)) << "'" << token << "'";
    std::size_t k = 0;
    while (k < at.size() && ++at[k] == alphabet.size()) at[k++] = 0;
    if (k == at.size()) at.push_back(0);
  }
}

// Every byte value at every offset of the first vectors the scan reads, and
// at none: it must stop at exactly the first whitespace byte.
TEST(WhitespaceScan, FindsTheFirstWhitespaceByte) {
  constexpr std::size_t kLength = 40;
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    const bool space =
        byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
    EXPECT_EQ(isSpace(byte), space) << value;
    for (std::size_t at = 0; at <= kLength; ++at) {
      for (const char filler : {'x', '\x80', '\xff', '\0', '\x08', '\x0e'}) {
        std::string bytes(kLength, filler);
        bytes += ' ';
        bytes.append(kFindSpaceOverread, '\t');
        if (at < kLength) bytes[at] = byte;
        const std::size_t expected = space ? at : kLength;
        ASSERT_EQ(static_cast<std::size_t>(findSpace(bytes.data()) - bytes.data()), expected)
            << "byte " << value << " at " << at << " filler " << int{filler};
      }
    }
  }
}

// Every byte value at every position of a block, among fillers of each kind:
// exactly the whitespace bytes set their bit.
TEST(WhitespaceMask, SetsTheBitsOfExactlyTheWhitespaceBytes) {
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    for (std::size_t at = 0; at < kMaskBlock; ++at) {
      for (const char filler : {'x', '\x80', '\xff', '\0', '\x08', '\x0e', ' ', '\r'}) {
        std::string bytes(kMaskBlock, filler);
        bytes[at] = byte;
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < kMaskBlock; ++i) {
          if (isSpace(bytes[i])) expected |= std::uint64_t{1} << i;
        }
        ASSERT_EQ(whitespaceMask(bytes.data()), expected)
            << "byte " << value << " at " << at << " filler " << int{filler};
      }
    }
  }
}

// Every count of digits with the other bytes of the word anything; every byte
// value in place of each digit: only digits give a value, and the right one.
TEST(DigitWord, ValueOfTheFirstDigitsOfAWord) {
  const struct {
    const char* label;
    bool (*parse)(const char*, int, std::uint64_t&);
    int mostDigits;
  } parsers[] = {{"word", digitsValue<std::uint64_t>, 8},
                 {"half word", digitsValue<std::uint32_t>, 4}};
  std::mt19937_64 random(20261226);
  for (const auto& parser : parsers) {
    for (int count = 1; count <= parser.mostDigits; ++count) {
      const auto digits = static_cast<std::size_t>(count);
      for (int round = 0; round < 200; ++round) {
        std::string bytes(8, '\0');
        for (std::size_t i = 0; i < 8; ++i) {
          bytes[i] = static_cast<char>(i < digits ? '0' + random() % 10 : random());
        }
        std::uint64_t value = 0;
        ASSERT_TRUE(parser.parse(bytes.data(), count, value)) << parser.label << " " << count;
        ASSERT_EQ(value, std::stoull(bytes.substr(0, digits))) << parser.label << " " << count;
      }
      for (std::size_t at = 0; at < digits; ++at) {
        for (int byte = 0; byte < 256; ++byte) {
          std::string bytes = "98765432";
          bytes[at] = static_cast<char>(byte);
          std::uint64_t value = 0;
          ASSERT_EQ(parser.parse(bytes.data(), count, value), byte >= '0' && byte <= '9')
              << parser.label << " " << count << " byte " << byte << " at " << at;
        }
      }
    }
  }
}

// Random byte strings built from the pieces that matter to the grammar.
std::string randomInput(std::mt19937_64& random) {
  using namespace std::string_literals;
  const std::vector<std::string> pieces = {" ",
                                           "\t",
                                           "\n",
                                           "\r\n",
                                           "\v",
                                           "\f",
                                           "   ",
                                           "a",
                                           "B",
                                           "kg",
                                           "\xff",
                                           "\x80\x81",
                                           "\0"s,
                                           "-",
                                           "+",
                                           "+-",
                                           "0",
                                           "7",
                                           "42",
                                           "007",
                                           "1.5",
                                           "1e3",
                                           "0x1F",
                                           "2147483647",
                                           "2147483648",
                                           "-2147483648",
                                           "-2147483649",
                                           "99999999999999999999",
                                           "000000000000000000001",
                                           "name",
                                           "a-name-longer-than-one-vector",
                                           "\x85\xa0\x1c\x1d\x1e\x1f\x08\x0e"};
  std::string input;
  const int length = static_cast<int>(random() % 40);
  for (int i = 0; i < length; ++i) {
    // Whitespace between most pieces keeps records long enough to matter.
    if (random() % 3 != 0) input += " \n\t"[random() % 3];
    input += pieces[random() % pieces.size()];
  }
  return input;
}

// Read with random block sizes, they must give exactly what stream extraction
// gives.
TEST(EdgeListReader, MatchesStreamExtractionOnRandomInput) {
  std::mt19937_64 random(20261222);
  for (int round = 0; round < 4000; ++round) {
    const std::string input = randomInput(random);
    const std::size_t block = 1 + random() % 80;
    const std::size_t piece = 1 + random() % 9;
    ASSERT_EQ(readAll(input, block, piece), extractWithStream(input))
        << "input: " << ::testing::PrintToString(input) << " block " << block;
  }
}

// The same, from a source that fails after the bytes. The bytes end the input
// on their own exactly when more bytes could not change the records; more
// bytes of "1 1 1 1 1 1" change them wherever the input could go on (they
// extend a name or a digit run, complete a sign, or add records).
TEST(EdgeListReader, FailureAfterRandomInputIsSeenOnlyIfTheInputCouldGoOn) {
  std::mt19937_64 random(20261223);
  for (int round = 0; round < 4000; ++round) {
    const std::string input = randomInput(random);
    const std::vector<Record> expected = extractWithStream(input);
    const bool endsOnItsOwn = extractWithStream(input + "1 1 1 1 1 1") == expected;
    const std::size_t block = 1 + random() % 80;
    const std::size_t piece = 1 + random() % 9;
    MemorySource source(input, piece, /*failAtEnd=*/true);
    const auto result = testing::readAll(source, block);
    ASSERT_EQ(result.outcome,
              endsOnItsOwn ? EdgeListReader::Outcome::finished : EdgeListReader::Outcome::readError)
        << "input: " << ::testing::PrintToString(input) << " block " << block;
    if (endsOnItsOwn) {
      ASSERT_EQ(result.records, expected)
          << "input: " << ::testing::PrintToString(input) << " block " << block;
    }
  }
}

// Weights of 1 to 11 digits, the limits and one past them, long runs of
// leading zeros; each followed by the end of the input, by blanks that put the
// digits at every distance from the end of the bytes, by each whitespace byte
// or by a letter; read in pieces that cut the digits anywhere.
TEST(EdgeListReader, WeightsAtEveryDistanceFromTheEndOfTheBytes) {
  const struct {
    const char* digits;
    bool accepted;
    int value;
  } weights[] = {
      {"0", true, 0},
      {"7", true, 7},
      {"42", true, 42},
      {"123", true, 123},
      {"1234", true, 1234},
      {"12345", true, 12345},
      {"-123456", true, -123456},
      {"1234567", true, 1234567},
      {"12345678", true, 12345678},
      {"+87654321", true, 87654321},
      {"-99999999", true, -99999999},
      {"100000000", true, 100000000},
      {"123456789", true, 123456789},
      {"1234567890", true, 1234567890},
      {"-1234567890", true, -1234567890},
      {"12345678901", false, 0},
      {"2147483647", true, 2147483647},
      {"+2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"+2147483648", false, 0},
      {"-2147483649", false, 0},
      {"4294967296", false, 0},
      {"9999999999", false, 0},
      {"18446744073709551616", false, 0},
      {"00000000", true, 0},
      {"000000000", true, 0},
      {"0000000000000000000000001", true, 1},
      {"00000000000000002147483647", true, 2147483647},
      {"-0000000000000002147483648", true, -2147483647 - 1},
      {"00000000000000002147483648", false, 0},
      {"-00000000000000002147483649", false, 0},
  };
  std::vector<std::string> tails = {"kg C 3"};
  for (int blanks = 0; blanks <= 9; ++blanks) tails.emplace_back(blanks, ' ');
  for (const char blank : {' ', '\t', '\n', '\v', '\f', '\r'})
    tails.push_back(blank + std::string("E F 2"));
  for (const auto& w : weights) {
    for (const std::string& tail : tails) {
      for (const std::string name : {"A", "AB", "ABCDE"}) {
        std::string input = name;
        input.append(" B ").append(w.digits).append(tail);
        std::vector<Record> expected = extractWithStream(input);
        // The table checks itself against stream extraction.
        ASSERT_EQ(!expected.empty(), w.accepted) << w.digits;
        if (w.accepted) {
          ASSERT_EQ(expected.front(), (Record{name, "B", w.value})) << w.digits;
        }
        for (std::size_t block : {1, 8, 16, 64, 4096}) {
          for (std::size_t piece : {1, 2, 3, 7, 8, 9, 1 << 20}) {
            ASSERT_EQ(readAll(input, block, piece), expected)
                << ::testing::PrintToString(input) << " block " << block << " piece " << piece;
          }
        }
      }
    }
  }
}

// Records with random weights (signs, leading zeros, 1 to 12 digits, letters
// after them) and random blanks, in random blocks and pieces.
TEST(EdgeListReader, MatchesStreamExtractionOnRandomWeights) {
  std::mt19937_64 random(20261224);
  const std::string blanks = " \t\n\v\f\r";
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    const int records = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < records; ++i) {
      input += "n" + std::to_string(random() % 100) + blanks[random() % blanks.size()];
      input += "m" + std::to_string(random() % 100);
      for (std::size_t n = 1 + random() % 3; n > 0; --n) input += blanks[random() % blanks.size()];
      if (random() % 4 == 0) input += "+-"[random() % 2];
      if (random() % 4 == 0) input.append(random() % 12, '0');
      for (std::size_t n = 1 + random() % 12; n > 0; --n)
        input += static_cast<char>('0' + random() % 10);
      if (random() % 8 == 0) input += "x";
      if (random() % 8 != 0) input += blanks[random() % blanks.size()];
    }
    const std::size_t block = 1 + random() % 80;
    const std::size_t piece = 1 + random() % 12;
    ASSERT_EQ(readAll(input, block, piece), extractWithStream(input))
        << "input: " << ::testing::PrintToString(input) << " block " << block << " piece " << piece;
  }
}

// Long inputs of mostly plain records, so that many records lie whole in the
// bytes of one read, with odd tokens among them: names made of any bytes,
// weights with signs, leading zeros, letters after the digits, out of range or
// with no digits at all; read whole and in pieces that cut them anywhere.
TEST(EdgeListReader, MatchesStreamExtractionOnLongMostlyPlainInput) {
  using namespace std::string_literals;
  std::mt19937_64 random(20261225);
  const std::string blanks = " \t\n\v\f\r";
  const std::vector<std::string> oddNames = {
      "\0"s, "\xff\x80", "-5", "+", "007", std::string(70, 'n'), std::string(200, 'q'), "\x1c\x85"};
  const std::vector<std::string> oddWeights = {
      "+5",  "-0",          "0000000000042", "5kg",        "1.5",         "-",
      "+-1", "2147483647",  "-2147483648",   "2147483648", "-2147483649", "12345678901",
      "x",   "99999999999", "+0012",         "-7e3",       "0x1F"};
  const auto blank = [&random, &blanks](std::string& input) {
    for (std::size_t n = random() % 8 == 0 ? 2 + random() % 80 : 1; n > 0; --n)
      input += blanks[random() % blanks.size()];
  };
  for (int round = 0; round < 400; ++round) {
    std::string input;
    const int records = static_cast<int>(random() % 1500);
    const std::uint64_t oddWeightEvery = 20 + random() % 2000;
    // Some inputs glue most weights to the next name ("5kg").
    const std::uint64_t gluedEvery = random() % 4 == 0 ? 1 + random() % 2 : 50;
    for (int i = 0; i < records; ++i) {
      for (int name = 0; name < 2; ++name) {
        input += random() % 30 == 0 ? oddNames[random() % oddNames.size()]
                                    : "v" + std::to_string(random() % 100000);
        blank(input);
      }
      if (random() % oddWeightEvery == 0) {
        input += oddWeights[random() % oddWeights.size()];
      } else {
        input += std::to_string(static_cast<std::int64_t>(random() % 2000001) - 1000000);
      }
      if (random() % gluedEvery != 0) blank(input);
    }
    const std::vector<Record> expected = extractWithStream(input);
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{4093}, std::size_t{61}}) {
      const std::size_t block = random() % 2 == 0 ? 1 << 20 : 64 + random() % 8000;
      ASSERT_EQ(readAll(input, block, piece), expected)
          << "round " << round << " block " << block << " piece " << piece;
    }
  }
}

TEST(EdgeListReader, LongTokensGrowTheBuffer) {
  const std::string longName(100000, 'n');
  const std::string input = longName + " b 1\n" + std::string(50000, ' ') + "c " + longName + " 2";
  const std::vector<Record> expected = {{longName, "b", 1}, {"c", longName, 2}};
  EXPECT_EQ(readAll(input, 16, 4096), expected);
}

// The buffer is what a read is offered, so the largest offer shows how far it
// grew: blanks and a weight's digits are never kept across reads, only names.
TEST(EdgeListReader, OnlyNamesGrowTheBuffer) {
  class OfferWatcher final : public ByteSource {
   public:
    explicit OfferWatcher(std::string_view bytes) : bytes_(bytes, 5) {}
    std::ptrdiff_t readSome(char* into, std::size_t capacity) override {
      largestOffer = std::max(largestOffer, capacity);
      return bytes_.readSome(into, capacity);
    }
    std::size_t largestOffer = 0;

   private:
    MemorySource bytes_;
  };
  const std::string blanks(100000, ' ');
  const std::string zeros(100000, '0');
  const struct {
    const char* label;
    std::string input;
    std::vector<Record> expected;
    std::size_t largestOffer;
  } cases[] = {
      {"blanks inside a record",
       "A" + blanks + "B" + blanks + "7 C D 2",
       {{"A", "B", 7}, {"C", "D", 2}},
       16},
      {"leading zeros", "A B " + zeros + "7 C D 2", {{"A", "B", 7}, {"C", "D", 2}}, 16},
      {"a long name", "A " + zeros + " 7", {{"A", zeros, 7}}, 262144},
  };
  for (const auto& c : cases) {
    OfferWatcher source(c.input);
    EXPECT_EQ(testing::readAll(source, 16).records, c.expected) << c.label;
    EXPECT_LE(source.largestOffer, c.largestOffer) << c.label;
  }
}

TEST(EdgeListReader, ReadErrorIsReported) {
  MemorySource source("A B 1\nC D 2\n", 3, /*failAtEnd=*/true);
  EXPECT_EQ(testing::readAll(source, 4).outcome, EdgeListReader::Outcome::readError);

  MemorySource clean("A B 1\nC D 2\n", 3);
  EXPECT_EQ(testing::readAll(clean, 4).outcome, EdgeListReader::Outcome::finished);
}

// A source that fails after its bytes: when the bytes already end the input
// on their own (a bad record), the read that would fail is never made and the
// records before it count; when they leave a record open, the failure shows.
TEST(EdgeListReader, FailureAfterTheLastRecordIsOnlySeenIfReadingGoesOn) {
  using Outcome = EdgeListReader::Outcome;
  const struct {
    const char* label;
    const char* input;
    Outcome outcome;
  } cases[] = {
      {"weight not a number", "A B 1\nC D x\n", Outcome::finished},
      {"sign then no digit", "A B 1\nC D -x", Outcome::finished},
      {"weight past the top", "A B 1\nC D 99999999999", Outcome::finished},
      {"2^31 cannot come back into range", "A B 1\nC D 2147483648", Outcome::finished},
      {"-2^31 may still go on", "A B 1\nC D -2147483648", Outcome::readError},
      {"digits may go on", "A B 1\nC D 2", Outcome::readError},
      {"sign may go on", "A B 1\nC D +", Outcome::readError},
      {"name may go on", "A B 1\nC D", Outcome::readError},
      {"a complete record, then", "A B 1\n", Outcome::readError},
  };
  const std::vector<Record> first = {{"A", "B", 1}};
  for (const auto& c : cases) {
    for (std::size_t block : {1, 2, 5, 64, 1 << 20}) {
      for (std::size_t piece : {1, 3, 1 << 20}) {
        MemorySource source(c.input, piece, /*failAtEnd=*/true);
        const auto result = testing::readAll(source, block);
        EXPECT_EQ(result.outcome, c.outcome) << c.label << " block " << block << " piece " << piece;
        if (c.outcome == Outcome::finished) {
          EXPECT_EQ(result.records, first) << c.label << " block " << block << " piece " << piece;
        }
      }
    }
  }
}

TEST(EdgeListReader, StopsReadingAtABadRecord) {
  // Nothing past the bad weight is read, so an error there goes unseen, as
  // with a stream that has stopped.
  const std::string input = "A B 1 C D x E F 2 " + std::string(1000, 'z');
  MemorySource source(input, 8, /*failAtEnd=*/true);
  const auto result = testing::readAll(source, 16);
  EXPECT_EQ(result.outcome, EdgeListReader::Outcome::finished);
  EXPECT_EQ(result.records, (std::vector<Record>{{"A", "B", 1}}));
}

}  // namespace
}  // namespace mstweight
