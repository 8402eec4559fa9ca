// A stretch of input scanned for how it ends from each entry phase at once,
// the chaining of those endings, and the sample that tells whether line ends
// cut the input between records.
#include "app/phase_scan.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/digit_word.hpp"
#include "app/token_bounds.hpp"
#include "app/weight_grammar.hpp"
#include "app/whitespace_scan.hpp"

namespace mstweight {

namespace {

// Whether `token` is a whole weight that needs no range test: a sign or
// none, then one to eight digits. Eight bytes after its digits' start are
// read. Most weights are; weightEnd settles the others.
bool shortPlainWeight(std::string_view token) {
  const char* p = token.data();
  takeSign(p);
  const auto digits = static_cast<int>(token.data() + token.size() - p);
  std::uint64_t value = 0;
  return digits >= 1 && digits <= 8 && digitsValue<std::uint64_t>(p, digits, value);
}

// Where the weight that `token` starts with ends (at its end, or at the name
// glued to it), or nullptr where the token ends the input in a weight's
// place: a sign alone, no digit after the sign, or digits outside the range.
const char* weightEnd(std::string_view token) {
  if (weightPrefixEndsInput(token)) return nullptr;
  const char* p = token.data();
  const char* const end = p + token.size();
  takeSign(p);
  if (p == end) return nullptr;  // a whole token: no digit follows the sign
  return std::find_if_not(p, end, isDigit);
}

// The three entry phases followed through the same tokens, each from one
// weight's place to the next, as the reader goes from record to record.
// They are not merged where they meet: apart from glued weights the phases
// stay apart, and one that meets a name in a weight's place ends there.
class Tracks {
 public:
  static constexpr std::size_t kPhases = 3;

  Tracks() {
    for (std::size_t phase = 0; phase < kPhases; ++phase) tracks_[phase].ahead = 2 - phase;
  }

  // Takes the next `count` tokens, tokenAt(i) being token i.
  template <class TokenAt>
  void take(std::size_t count, const TokenAt& tokenAt) {
    for (Track& track : tracks_) {
      if (!track.ended) walk(track, count, tokenAt);
    }
  }

  // The start of the token that the end of the bytes read so far cuts off:
  // in a weight's place, it may end the input already, as the reader stops
  // there without waiting for more.
  void takeCutOff(std::string_view start) {
    if (start.empty() || !weightPrefixEndsInput(start)) return;
    for (Track& track : tracks_) {
      if (!track.ended && track.ahead == 0) end(track);
    }
  }

  // Copies the open names out of the buffer, before it is rewritten.
  void keepNames() {
    for (Track& track : tracks_) {
      for (std::size_t i = 0; i < 2; ++i) {
        if (!track.inBuffer[i]) continue;
        track.kept[i].assign(track.names[i]);
        track.names[i] = track.kept[i];
        track.inBuffer[i] = false;
      }
    }
  }

  [[nodiscard]] bool allEnded() const { return live_ == 0; }

  [[nodiscard]] std::array<PhaseExit, kPhases> exits(bool readError) const {
    static constexpr EdgeListReader::Ending kOpen[] = {EdgeListReader::Ending::betweenRecords,
                                                       EdgeListReader::Ending::oneName,
                                                       EdgeListReader::Ending::twoNames};
    std::array<PhaseExit, kPhases> result;
    for (std::size_t phase = 0; phase < kPhases; ++phase) {
      const Track& track = tracks_[phase];
      PhaseExit& exit = result[phase];
      if (track.ended) {
        exit.ending = EdgeListReader::Ending::badRecord;
      } else if (readError) {
        exit.readError = true;
      } else {
        const std::size_t open = 2 - track.ahead;
        exit.ending = kOpen[open];
        for (std::size_t i = 0; i < open; ++i) exit.names[i] = std::string(track.names[i]);
      }
    }
    return result;
  }

 private:
  struct Track {
    std::size_t ahead = 0;  // tokens before the next weight's place: 2 minus the names open
    bool ended = false;     // at a record that ends the input
    // The open record's names; empty where carried in from before.
    std::string_view names[2];
    bool inBuffer[2] = {false, false};
    std::string kept[2];

    void name(std::size_t i, std::string_view token) {
      names[i] = token;
      inBuffer[i] = true;
    }
  };

  void end(Track& track) {
    track.ended = true;
    --live_;
  }

  template <class TokenAt>
  void walk(Track& track, std::size_t count, const TokenAt& tokenAt) {
    std::size_t weight = track.ahead;  // index of the next token in a weight's place
    std::size_t glued = count;         // a token whose glued name opened the last record
    std::string_view gluedName;
    while (weight < count) {
      const std::string_view token = tokenAt(weight);
      if (shortPlainWeight(token)) {
        weight += 3;
        continue;
      }
      const char* const rest = weightEnd(token);
      if (rest == nullptr) {
        end(track);
        return;
      }
      if (rest == token.data() + token.size()) {
        weight += 3;
        continue;
      }
      glued = weight;
      gluedName =
          std::string_view(rest, static_cast<std::size_t>(token.data() + token.size() - rest));
      weight += 2;  // the glued name is the next record's first
    }
    // The open record's names are the tokens before the next weight's place;
    // those before the first token are the ones the track already holds.
    track.ahead = weight - count;
    const std::size_t open = 2 - track.ahead;
    if (open >= 1 && weight >= 2) {
      track.name(0, weight - 2 == glued ? gluedName : tokenAt(weight - 2));
    }
    if (open == 2 && weight >= 1) track.name(1, tokenAt(weight - 1));
  }

  std::array<Track, kPhases> tracks_;
  std::size_t live_ = kPhases;
};

// Gives `tracks` each token of [p, end) that ends before `end`, p being at
// whitespace or at a token's start; returns where the token that `end` cuts
// off starts, or `end`. Bytes after `end` are readable whitespace,
// TokenBounds::kOverread of them.
const char* takeTokens(const char* p, const char* const end, TokenBounds& tokens, Tracks& tracks) {
  while (true) {
    const char* const limit =
        p + std::min(static_cast<std::size_t>(end - p), TokenBounds::kMaxStretch);
    tokens.find(p, limit);
    const std::size_t complete = tokens.complete();
    const char* const base = p;
    tracks.take(complete, [base, &tokens](std::size_t i) {
      return std::string_view(base + tokens.start(i), tokens.end(i) - tokens.start(i));
    });
    const char* next = complete != 0 ? p + tokens.end(complete - 1) : p;
    while (next != limit && isSpace(*next)) ++next;
    if (next == limit) {
      if (limit == end) return end;
    } else if (limit == end) {
      return next;
    } else if (next == p) {
      // A token longer than the stretch.
      const char* const tokenEnd = findSpace(next);
      if (tokenEnd == end) return next;
      const std::string_view token(next, static_cast<std::size_t>(tokenEnd - next));
      tracks.take(1, [token](std::size_t) { return token; });
      next = tokenEnd;
    }
    p = next;
  }
}

// Bytes after the buffered ones, all whitespace: what TokenBounds and
// findSpace read past the end.
constexpr std::size_t kSlack = std::max(TokenBounds::kOverread, 1 + kFindSpaceOverread) + 1;

}  // namespace

std::array<PhaseExit, 3> scanPhases(ByteSource& source, std::size_t blockBytes) {
  Tracks tracks;
  std::size_t capacity = std::max<std::size_t>(blockBytes, 1);
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity + kSlack);
  TokenBounds tokens;
  std::size_t cutOff = 0;  // bytes of a token the last read cut off, at the front
  while (!tracks.allEnded()) {
    const std::ptrdiff_t got = source.readSome(buffer.get() + cutOff, capacity - cutOff);
    if (got < 0) return tracks.exits(true);
    char* const end = buffer.get() + cutOff + got;
    std::memset(end, ' ', kSlack);
    if (got == 0) {
      // The end of the input ends the token it cuts off.
      const std::string_view last(buffer.get(), cutOff);
      if (cutOff != 0) tracks.take(1, [last](std::size_t) { return last; });
      break;
    }
    const char* const start = takeTokens(buffer.get(), end, tokens, tracks);
    cutOff = static_cast<std::size_t>(end - start);
    tracks.takeCutOff(std::string_view(start, cutOff));
    tracks.keepNames();
    // As in the reader, a token that fills more than half the buffer doubles
    // it, so that every read is offered at least half of it.
    if (cutOff * 2 > capacity) {
      auto bigger = std::make_unique_for_overwrite<char[]>(capacity * 2 + kSlack);
      std::memcpy(bigger.get(), start, cutOff);
      buffer = std::move(bigger);
      capacity *= 2;
    } else {
      std::memmove(buffer.get(), start, cutOff);
    }
  }
  return tracks.exits(false);
}

OpenRecord afterStretch(const OpenRecord& open, PhaseExit&& exit) {
  OpenRecord next;
  next.count = EdgeListReader::namesCarried(exit.ending);
  // A name the stretch did not read is the one carried in at its place: the
  // record open at the entry is still open.
  for (std::size_t i = 0; i < next.count; ++i) {
    if (exit.names[i].empty()) {
      next.names[i] = open.names[i];
    } else {
      next.names[i] = std::move(exit.names[i]);
    }
  }
  return next;
}

bool linesHoldWholeRecords(std::string_view sample) {
  bool sawLine = false;
  for (std::size_t from = 0;;) {
    const std::size_t feed = sample.find('\n', from);
    if (feed == std::string_view::npos) return sawLine;
    MemoryBytes line(sample.substr(from, feed + 1 - from));
    const PhaseExit exit = scanPhases(line, feed + 1 - from)[0];
    // Nothing after a line that ends the input counts.
    if (exit.ending == EdgeListReader::Ending::badRecord) return true;
    if (exit.ending != EdgeListReader::Ending::betweenRecords) return false;
    sawLine = true;
    from = feed + 1;
  }
}

}  // namespace mstweight
