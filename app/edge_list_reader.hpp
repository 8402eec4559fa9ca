#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "app/byte_source.hpp"
#include "app/digit_word.hpp"
#include "app/token_bounds.hpp"
#include "app/weight_grammar.hpp"
#include "app/whitespace_scan.hpp"
#include "graph/edge_record.hpp"

namespace mstweight {

// Splits an edge list into records `name1 name2 weight`, exactly as formatted
// extraction `in >> name1 >> name2 >> distance` does in the classic locale:
// - tokens are separated by runs of space, \t, \n, \v, \f, \r; every other
//   byte (NUL and bytes >= 0x80 too) belongs to a name;
// - the weight is an optional + or -, then the longest run of decimal digits;
//   whatever follows the digits starts the next token ("5kg" is 5, then "kg");
// - reading ends at the first record that is incomplete, whose weight has no
//   digits, or whose weight is outside the 32-bit signed range; that record is
//   dropped and nothing after it is read.
// The bytes of each read are parsed before the next read is made, so the
// reader stops as soon as the bytes that have arrived end the input: a pipe
// whose writer pauses after a bad record, or a read error after it, changes
// nothing. A record cut off by the end of what has arrived is carried over to
// the next read with its parse state, so no byte is scanned twice. The input
// goes into one reused buffer, so memory does not grow with the file and pipes
// work; a token longer than half the buffer grows it.
class EdgeListReader {
 public:
  static constexpr std::size_t kDefaultBlockSize = std::size_t{1} << 20;

  enum class Outcome { finished, readError };

  // How the bytes of a finished read ended: after a whole record (or none),
  // at a record that ends the input (incomplete at the end of the bytes with
  // a sign and no digits, or with a weight that is not one), or inside a
  // record whose one or two names were read when the bytes ran out.
  enum class Ending { betweenRecords, badRecord, oneName, twoNames };

  // How many names of the record they ended inside the bytes hold: 1 for
  // oneName, 2 for twoNames, none otherwise.
  static constexpr std::size_t namesCarried(Ending ending) {
    return ending == Ending::oneName ? 1 : ending == Ending::twoNames ? 2 : 0;
  }

  explicit EdgeListReader(ByteSource& source, std::size_t blockSize = kDefaultBlockSize);

  // A reader whose bytes go on a record that some earlier bytes began: its
  // `names` (1 or 2) were read already, and the source's bytes start after
  // them, at whitespace or at the next token.
  EdgeListReader(ByteSource& source, std::size_t blockSize,
                 std::span<const std::string_view> names);
  ~EdgeListReader();
  EdgeListReader(const EdgeListReader&) = delete;
  EdgeListReader& operator=(const EdgeListReader&) = delete;

  // A reader's buffer goes, once it is done, to the next reader of the same
  // block size, on any thread: the parallel loads start a reader for every
  // piece, and a fresh buffer each time had every piece fault its pages in
  // (3% of a 10M-record run on 15 CPUs). Frees the buffers kept so; for
  // when reading is over.
  static void dropSpareBuffers();

  // Records handed over at once by forEachBatch.
  static constexpr std::size_t kBatchSize = 64;

  // Calls onBatch(std::span<const EdgeRecord>) for the complete records in
  // input order, up to kBatchSize at a time. The names stay valid only during
  // the call.
  template <class OnBatch>
  Outcome forEachBatch(OnBatch&& onBatch);

  // Calls onRecord(std::string_view name1, std::string_view name2,
  // std::int32_t distance) for every complete record in input order.
  template <class OnRecord>
  Outcome forEachRecord(OnRecord&& onRecord) {
    return forEachBatch([&onRecord](std::span<const EdgeRecord> batch) {
      for (const EdgeRecord& record : batch) onRecord(record.name1, record.name2, record.weight);
    });
  }

  // After forEachBatch has finished: how the bytes ended, and for oneName and
  // twoNames the names of the record they ended inside (valid while the
  // reader lives).
  [[nodiscard]] Ending ending() const { return ending_; }
  [[nodiscard]] const EdgeRecord& unfinishedRecord() const { return unfinished_; }

 private:
  // stop: at a record that ends the input; end: out of bytes at the end of
  // the input, the step reached in `saved`.
  enum class Parse { record, needMore, stop, end };

  // How far the parse of a record had come when the buffered bytes ran out.
  enum class Step : unsigned char {
    blanksBeforeName1,
    name1,
    blanksBeforeName2,
    name2,
    blanksBeforeWeight,
    afterSign,
    digits
  };
  struct Progress {
    Step step = Step::blanksBeforeName1;
    bool negative = false;
    const char* token = nullptr;  // first byte of the name being read
    std::uint64_t magnitude = 0;  // of the digits read so far
  };

  // Parses whole records from the tokens of the buffered bytes at `cursor`,
  // into batch[filled] on, and moves past them. Stops before a record the
  // tokens alone cannot settle (a weight that is not a plain in-range number,
  // a record reaching the end of the bytes), which parseRecord then reads.
  template <class OnBatch>
  void parseByTokens(const char*& cursor, std::span<EdgeRecord, kBatchSize> batch,
                     std::size_t& filled, OnBatch& onBatch, TokenBounds& tokens,
                     std::size_t& stretch) const;
  // The weight of the whitespace-delimited token [p, end) when it is a sign
  // and 1 to 10 digits in range; false otherwise. Eight bytes after `p` are
  // read.
  static bool plainWeight(const char* p, const char* end, std::int32_t& weight);

  // Parses the record at `cursor` and moves past it: a new record, or with
  // kResume the one `saved` says was cut off. `needMore` when the buffered
  // bytes end inside the record and more input may follow; `saved` then says
  // where to go on. Forced inline: GCC otherwise calls it, and the reader
  // benchmark ran 15% slower with the cursor and record in memory.
  template <bool kResume>
  [[gnu::always_inline]] Parse parseRecord(const char*& cursor, EdgeRecord& record,
                                           Progress& saved) const;
  static Parse pause(Progress& saved, const Progress& state, Step step) {
    saved = state;
    saved.step = step;
    return Parse::needMore;
  }
  Parse outOfBytes(Progress& saved, const Progress& state, Step step) const {
    if (!atEnd_) return pause(saved, state, step);
    saved.step = step;
    return Parse::end;
  }
  // Sets ending_ and unfinished_ for a parse that ended (stop or end) at
  // `record`.
  void noteEnding(Parse parse, const Progress& progress, const EdgeRecord& record);
  // Reads once more, after the buffered bytes or, when less than half the
  // buffer is free, after the record in progress moved to the front; `cursor`
  // then points at the new bytes. False on a read error.
  bool refill(const char*& cursor, EdgeRecord& partial, Progress& progress);
  // Keeps only the bytes of the record in progress that a later parse reads
  // (its finished names and the name being read), at the front of the buffer,
  // which doubles first when they fill more than half of it.
  void compact(EdgeRecord& partial, Progress& progress);
  void markEnd() { std::memset(end_, kSentinel, kSlack); }

  // The byte after the buffered ones is always whitespace, so the loops over
  // a name or a digit run stop there without a test for the end of the bytes.
  static constexpr char kSentinel = ' ';
  // Room after the buffer's capacity for the sentinel and what a scan for it
  // reads past it. All of it is written, so that no scan reads a byte never
  // written, though no result depends on one.
  static constexpr std::size_t kSlack = std::max(1 + kFindSpaceOverread, TokenBounds::kOverread);

  ByteSource& source_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  char* end_;
  bool atEnd_ = false;
  // A record begun before the source's bytes, while forEachBatch has not
  // taken it up (see the second constructor).
  bool resuming_ = false;
  Progress carried_;
  EdgeRecord carriedRecord_{};
  Ending ending_ = Ending::betweenRecords;
  EdgeRecord unfinished_{};
};

template <bool kResume>
inline EdgeListReader::Parse EdgeListReader::parseRecord(const char*& cursor, EdgeRecord& record,
                                                         Progress& saved) const {
  // A copy, so that a new record keeps its state in registers.
  Progress state = kResume ? saved : Progress{};
  const char* p = cursor;
  const char* const end = end_;
  switch (state.step) {
    case Step::blanksBeforeName1:
      while (p != end && isSpace(*p)) ++p;
      if (p == end) return outOfBytes(saved, state, Step::blanksBeforeName1);
      state.token = p;
      [[fallthrough]];
    case Step::name1:
      p = findSpace(p);
      if (p == end && !atEnd_) return pause(saved, state, Step::name1);
      record.name1 = std::string_view(state.token, static_cast<std::size_t>(p - state.token));
      p += p != end ? 1 : 0;  // past the whitespace byte that ended the name
      [[fallthrough]];
    case Step::blanksBeforeName2:
      while (p != end && isSpace(*p)) ++p;
      if (p == end) return outOfBytes(saved, state, Step::blanksBeforeName2);
      state.token = p;
      [[fallthrough]];
    case Step::name2:
      p = findSpace(p);
      if (p == end && !atEnd_) return pause(saved, state, Step::name2);
      record.name2 = std::string_view(state.token, static_cast<std::size_t>(p - state.token));
      p += p != end ? 1 : 0;  // past the whitespace byte that ended the name
      [[fallthrough]];
    case Step::blanksBeforeWeight:
      while (p != end && isSpace(*p)) ++p;
      if (p == end) return outOfBytes(saved, state, Step::blanksBeforeWeight);
      state.negative = takeSign(p);
      [[fallthrough]];
    case Step::afterSign:
      if (p == end) return outOfBytes(saved, state, Step::afterSign);
      if (!isDigit(*p)) return Parse::stop;
      state.magnitude = appendDigit(0, *p++);
      [[fallthrough]];
    case Step::digits: {
      // Outside the range no digit brings the weight back, so the record is
      // known bad there and no more input is waited for. Leading zeros cost
      // nothing.
      std::uint64_t magnitude = state.magnitude;
      for (; isDigit(*p); ++p) {
        magnitude = appendDigit(magnitude, *p);
        if (outsideWeightRange(magnitude, state.negative)) return Parse::stop;
      }
      if (p == end && !atEnd_) {
        state.magnitude = magnitude;
        return pause(saved, state, Step::digits);
      }
      record.weight = signedWeight(magnitude, state.negative);
      cursor = p;
      return Parse::record;
    }
  }
  return Parse::stop;
}

inline bool EdgeListReader::plainWeight(const char* p, const char* end, std::int32_t& weight) {
  const bool negative = takeSign(p);
  const auto digits = static_cast<int>(end - p);
  if (digits < 1 || digits > 10) return false;
  // The digits before the last eight, then the last eight (or fewer) at once.
  std::uint64_t magnitude = 0;
  const int head = digits > 8 ? digits - 8 : 0;
  for (int i = 0; i < head; ++i) {
    if (!isDigit(p[i])) return false;
    magnitude = appendDigit(magnitude, p[i]);
  }
  std::uint64_t tail = 0;
  if (!(digits <= 4 ? digitsValue<std::uint32_t>(p, digits, tail)
                    : digitsValue<std::uint64_t>(p + head, digits - head, tail)))
    return false;
  magnitude = magnitude * 100000000 + tail;
  // One range test for each sign: with one test on the sign as a value, GCC
  // 12 weighs both signs alike and lays the token loop out longer (one CPU,
  // 1M records: 0.6% more reader instructions under callgrind).
  if (negative ? outsideWeightRange(magnitude, true) : outsideWeightRange(magnitude, false)) {
    return false;
  }
  weight = signedWeight(magnitude, negative);
  return true;
}

template <class OnBatch>
void EdgeListReader::parseByTokens(const char*& cursor, std::span<EdgeRecord, kBatchSize> batch,
                                   std::size_t& filled, OnBatch& onBatch, TokenBounds& tokens,
                                   std::size_t& stretch) const {
  while (cursor != end_) {
    const char* const base = cursor;
    const char* const limit = base + std::min(static_cast<std::size_t>(end_ - base), stretch);
    tokens.find(base, limit);
    // After a record left to parseRecord the stretch starts small again, so
    // that input full of such records is not tokenized far ahead each time.
    stretch = std::min(stretch * 2, TokenBounds::kMaxStretch);
    std::size_t token = 0;
    for (; token + 3 <= tokens.complete(); token += 3) {
      EdgeRecord& record = batch[filled];
      if (!plainWeight(base + tokens.start(token + 2), base + tokens.end(token + 2),
                       record.weight)) {
        stretch = kMaskBlock;
        break;
      }
      record.name1 =
          std::string_view(base + tokens.start(token), tokens.end(token) - tokens.start(token));
      record.name2 = std::string_view(base + tokens.start(token + 1),
                                      tokens.end(token + 1) - tokens.start(token + 1));
      if (++filled == kBatchSize) {
        onBatch(std::span<const EdgeRecord>(batch));
        filled = 0;
      }
    }
    if (token == 0) return;
    cursor = base + tokens.end(token - 1);
    if (token + 3 <= tokens.complete() || limit == end_) return;
  }
}

template <class OnBatch>
EdgeListReader::Outcome EdgeListReader::forEachBatch(OnBatch&& onBatch) {
  const char* cursor = end_;
  EdgeRecord batch[kBatchSize];
  std::size_t filled = 0;
  Progress progress;  // of batch[filled], cut off by the end of the buffered bytes
  TokenBounds tokens;
  std::size_t stretch = kMaskBlock;
  if (resuming_) {
    resuming_ = false;
    batch[0] = carriedRecord_;
    progress = carried_;
    Parse parse = Parse::needMore;
    while (parse == Parse::needMore) {
      if (!refill(cursor, batch[0], progress)) return Outcome::readError;
      parse = parseRecord<true>(cursor, batch[0], progress);
    }
    if (parse != Parse::record) {
      noteEnding(parse, progress, batch[0]);
      return Outcome::finished;
    }
    filled = 1;
  }
  while (true) {
    parseByTokens(cursor, std::span<EdgeRecord, kBatchSize>(batch), filled, onBatch, tokens,
                  stretch);
    Parse parse = parseRecord<false>(cursor, batch[filled], progress);
    while (parse == Parse::needMore) {
      // The names point into the buffer, which the refill may rewrite.
      onBatch(std::span<const EdgeRecord>(batch, filled));
      batch[0] = batch[filled];
      filled = 0;
      if (!refill(cursor, batch[0], progress)) return Outcome::readError;
      parse = parseRecord<true>(cursor, batch[0], progress);
    }
    if (parse != Parse::record) {
      noteEnding(parse, progress, batch[filled]);
      onBatch(std::span<const EdgeRecord>(batch, filled));
      return Outcome::finished;
    }
    if (++filled == kBatchSize) {
      onBatch(std::span<const EdgeRecord>(batch, filled));
      filled = 0;
    }
  }
}

}  // namespace mstweight
