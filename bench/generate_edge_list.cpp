// Writes a random edge list of a chosen shape for benchmarks and tests, one
// record `name1 name2 weight` a line. The same options give the same bytes on
// every machine: all randomness is splitmix64 with integer arithmetic for
// ranges and probabilities, no floating-point maths and no standard
// distributions (whose output differs between standard libraries).
//
// Every record is a pure function of the seed and its position, so an extra
// record restating an earlier pair recomputes that pair instead of storing
// the graph: memory stays constant whatever the size.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kUsage =
    "usage: generate_edge_list [OPTIONS] > graph.txt   (or -o FILE)\n"
    "  --shape uniform|rmat|grid|bipartite|repeats|star|path   default uniform\n"
    "  --records N      base records (not grid); default 1000000\n"
    "  --vertices V     vertices; rmat rounds up to a power of two, bipartite splits\n"
    "                   3/4 users, 1/4 items; default records/5 (repeats: pairs/5)\n"
    "  --pairs P        repeats only: distinct pairs, default records/5 (--pairs 1:\n"
    "                   one pair stated by every record, each with its own weight)\n"
    "  --seed S         default 1\n"
    "  --weights small|wide|int32|equal|descending\n"
    "                   1..1000 | -10^6..10^6 (default) | any int32 | all 1 |\n"
    "                   records written at unit k of U (a record, or a grid cell)\n"
    "                   weigh U - k, at most 2^31 - 2: on a path, i to i + 1\n"
    "                   weighs less the larger i\n"
    "  --names short|numeric|long|prefixed\n"
    "                   v123 (default) | 123 | --name-len random bytes ending in\n"
    "                   the id | --name-len bytes, all but the id's last 6 (more\n"
    "                   past 2^31 ids) the same for every name\n"
    "  --name-len L     default 30\n"
    "  --dup-frac F     extra records restating an earlier pair with a fresh weight\n"
    "  --self-frac F    extra self-loop records\n"
    "  --rows R --cols C --grid-drop F --grid-diag F   grid; default R = C =\n"
    "                   sqrt(records/2), drop 0.05, diag 0.01\n"
    "  --answer FILE    uniform only: weights chosen so that the forest's total is\n"
    "                   known by construction, and that total written to FILE\n"
    "                   (see KnownAnswer)\n"
    "  -o FILE          write to FILE instead of standard output\n"
    "bipartite always has URL-like names of 20 to 40 bytes. A dense graph is\n"
    "uniform with --vertices near sqrt(2 * records): at 10M records and 4473\n"
    "vertices about 63% of all pairs are stated and 37% of records restate one.\n";

constexpr std::uint64_t mix64(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// splitmix64: the n-th output is mix64(start + n * gamma), so a stream can be
// started anywhere from a key.
class Rng {
 public:
  explicit Rng(std::uint64_t key) : state_(mix64(key)) {}
  std::uint64_t next() { return mix64(state_ += 0x9E3779B97F4A7C15ULL); }
  // Uniform in [0, n) up to a bias below n / 2^64.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  bool chance(std::uint64_t threshold) { return next() < threshold; }

 private:
  std::uint64_t state_;
};

// Per-record streams: the key of record k of stream `salt` is
// mix64(seed-and-salt) + k, distinct for every record of every stream.
class Streams {
 public:
  explicit Streams(std::uint64_t seed) : seed_(seed) {}
  Rng at(std::uint64_t salt, std::uint64_t index) const {
    return Rng(mix64(seed_ * 0x9E3779B97F4A7C15ULL + salt) + index);
  }

 private:
  std::uint64_t seed_;
};

enum Salt : std::uint64_t { kPairs = 1, kExtras = 2, kNames = 3, kOrder = 4, kPrefix = 5 };

// A probability as a threshold for a 64-bit draw: exact and portable.
std::uint64_t threshold(double probability) {
  if (!(probability > 0)) return 0;
  if (probability >= 1) return UINT64_MAX;
  return static_cast<std::uint64_t>(probability * 18446744073709551616.0);
}

class Output {
 public:
  explicit Output(std::FILE* file) : file_(file), buffer_(std::make_unique<char[]>(kSize)) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { flush(); }

  // Room for one whole record must be reserved first: longest names and a weight.
  void reserve(std::size_t bytes) {
    if (used_ + bytes > kSize) flush();
  }
  void put(char c) { buffer_[used_++] = c; }
  void put(std::string_view s) {
    std::memcpy(&buffer_[used_], s.data(), s.size());
    used_ += s.size();
  }
  void decimal(std::uint64_t value) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) buffer_[used_++] = digits[--n];
  }
  void weight(std::int64_t value) {
    if (value < 0) {
      put('-');
      decimal(static_cast<std::uint64_t>(-value));
    } else {
      decimal(static_cast<std::uint64_t>(value));
    }
  }
  // The id in base 36, left-padded with '0' to `width` digits.
  void base36(std::uint64_t value, int width) {
    char digits[16];
    int n = 0;
    do {
      digits[n++] = kAlphabet[value % 36];
      value /= 36;
    } while (value != 0);
    for (int pad = width - n; pad > 0; --pad) put('0');
    while (n > 0) buffer_[used_++] = digits[--n];
  }
  // `length` characters of [a-z0-9] drawn from `key`.
  void letters(std::uint64_t key, int length) {
    Rng rng(key);
    while (length > 0) {
      std::uint64_t bits = rng.next();
      for (int i = 0; i < 12 && length > 0; ++i, --length) {  // 36^12 < 2^64
        put(kAlphabet[bits % 36]);
        bits /= 36;
      }
    }
  }
  bool flush() {
    const bool ok = std::fwrite(buffer_.get(), 1, used_, file_) == used_;
    used_ = 0;
    return ok && !std::ferror(file_);
  }

  static constexpr const char* kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 20;
  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

int base36Digits(std::uint64_t value) {
  int n = 1;
  while (value >= 36) {
    value /= 36;
    ++n;
  }
  return n;
}

struct Options {
  std::string shape = "uniform";
  std::uint64_t records = 1000000;
  std::uint64_t vertices = 0;  // 0: the shape's default
  std::uint64_t seed = 1;
  std::string weights = "wide";
  std::string names = "short";
  int nameLength = 30;
  std::uint64_t pairs = 0;  // 0: the shape's default
  double dupFraction = 0;
  double selfFraction = 0;
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  double gridDrop = 0.05;
  double gridDiagonal = 0.01;
  std::string outputPath;
  std::string answerPath;  // non-empty: the known-answer weights
};

struct Pair {
  std::uint64_t a;
  std::uint64_t b;
};

// A shape is a sequence of units (a record, or a grid cell and its streets),
// each holding up to kMaxPairs pairs that depend only on the seed and the
// unit's index.
class Shape {
 public:
  static constexpr int kMaxPairs = 3;
  virtual ~Shape() = default;
  virtual std::uint64_t units() const = 0;
  virtual int pairsOf(std::uint64_t unit, Pair* pairs) const = 0;
  virtual std::uint64_t randomVertex(Rng& rng) const = 0;
  // The largest vertex id plus one (for name widths).
  virtual std::uint64_t idLimit() const = 0;
};

// A random spanning tree (vertex i > 0 joined to a random earlier vertex) so
// that the graph is connected, then uniformly random pairs; records of the
// tree come first.
class UniformShape final : public Shape {
 public:
  UniformShape(const Streams& streams, std::uint64_t records, std::uint64_t vertices)
      : streams_(streams), records_(records), vertices_(vertices) {}
  std::uint64_t units() const override { return records_; }
  int pairsOf(std::uint64_t unit, Pair* pairs) const override {
    Rng rng = streams_.at(kPairs, unit);
    if (unit + 1 < vertices_) {
      pairs[0] = {unit + 1, rng.below(unit + 1)};
    } else {
      const std::uint64_t a = rng.below(vertices_);
      pairs[0] = {a, rng.below(vertices_)};
    }
    return 1;
  }
  std::uint64_t randomVertex(Rng& rng) const override { return rng.below(vertices_); }
  std::uint64_t idLimit() const override { return vertices_; }

 private:
  Streams streams_;
  std::uint64_t records_;
  std::uint64_t vertices_;
};

// R-MAT (as Graph500 draws it): each pair descends `scale` levels of the
// adjacency matrix, picking a quadrant with probabilities a, b, c, d =
// 0.57, 0.19, 0.19, 0.05. Ids then go through a fixed bijection of
// [0, 2^scale) so that the hubs are spread over the id range.
class RmatShape final : public Shape {
 public:
  RmatShape(const Streams& streams, std::uint64_t records, std::uint64_t vertices)
      : streams_(streams), records_(records) {
    while ((std::uint64_t{1} << scale_) < vertices) ++scale_;
    mask_ = (std::uint64_t{1} << scale_) - 1;
  }
  std::uint64_t units() const override { return records_; }
  int pairsOf(std::uint64_t unit, Pair* pairs) const override {
    // Quadrant thresholds out of 2^16: a, a + b, a + b + c.
    constexpr std::uint64_t kA = 37356;
    constexpr std::uint64_t kAB = kA + 12452;
    constexpr std::uint64_t kABC = kAB + 12452;
    Rng rng = streams_.at(kPairs, unit);
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint64_t bits = 0;
    for (int level = 0; level < scale_; ++level) {
      if (level % 4 == 0) bits = rng.next();
      const std::uint64_t draw = bits & 0xFFFF;
      bits >>= 16;
      a = a << 1 | static_cast<std::uint64_t>(draw >= kAB);
      b = b << 1 | static_cast<std::uint64_t>((draw >= kA && draw < kAB) || draw >= kABC);
    }
    pairs[0] = {scramble(a), scramble(b)};
    return 1;
  }
  std::uint64_t randomVertex(Rng& rng) const override { return rng.next() & mask_; }
  std::uint64_t idLimit() const override { return mask_ + 1; }

 private:
  // Multiplying by an odd number and xor-shifting right are both bijections
  // of the numbers below 2^scale.
  std::uint64_t scramble(std::uint64_t id) const {
    const int shift = (scale_ + 1) / 2;
    id = (id * 0x9E3779B97F4A7C15ULL) & mask_;
    id ^= id >> shift;
    id = (id * 0xBF58476D1CE4E5B9ULL) & mask_;
    id ^= id >> shift;
    return id;
  }

  Streams streams_;
  std::uint64_t records_;
  int scale_ = 0;
  std::uint64_t mask_ = 0;
};

// A road-like grid: vertex r * cols + c, so ids follow space. Each street to
// the right and downward neighbour is kept with probability 1 - drop, and a
// cell has a diagonal shortcut to (r + 1, c + 1) with probability diag. One
// unit is one cell, in row-major order.
class GridShape final : public Shape {
 public:
  GridShape(const Streams& streams, std::uint64_t rows, std::uint64_t cols, double drop,
            double diagonal)
      : streams_(streams),
        rows_(rows),
        cols_(cols),
        keep_(UINT64_MAX - threshold(drop)),
        diagonal_(threshold(diagonal)) {}
  std::uint64_t units() const override { return rows_ * cols_; }
  int pairsOf(std::uint64_t unit, Pair* pairs) const override {
    Rng rng = streams_.at(kPairs, unit);
    const std::uint64_t row = unit / cols_;
    const std::uint64_t col = unit % cols_;
    const bool right = rng.next() < keep_ && col + 1 < cols_;
    const bool down = rng.next() < keep_ && row + 1 < rows_;
    const bool diagonal = rng.chance(diagonal_) && col + 1 < cols_ && row + 1 < rows_;
    int n = 0;
    if (right) pairs[n++] = {unit, unit + 1};
    if (down) pairs[n++] = {unit, unit + cols_};
    if (diagonal) pairs[n++] = {unit, unit + cols_ + 1};
    return n;
  }
  std::uint64_t randomVertex(Rng& rng) const override { return rng.below(rows_ * cols_); }
  std::uint64_t idLimit() const override { return rows_ * cols_; }

 private:
  Streams streams_;
  std::uint64_t rows_;
  std::uint64_t cols_;
  std::uint64_t keep_;
  std::uint64_t diagonal_;
};

// Every record joins vertex 0, the hub, to a leaf of its own (a star), or
// vertex i to i + 1 (a path): as many vertices as records, plus one.
class StarOrPathShape final : public Shape {
 public:
  StarOrPathShape(std::uint64_t records, bool star) : records_(records), star_(star) {}
  std::uint64_t units() const override { return records_; }
  int pairsOf(std::uint64_t unit, Pair* pairs) const override {
    pairs[0] = {star_ ? 0 : unit, unit + 1};
    return 1;
  }
  std::uint64_t randomVertex(Rng& rng) const override { return rng.below(records_ + 1); }
  std::uint64_t idLimit() const override { return records_ + 1; }

 private:
  std::uint64_t records_;
  bool star_;
};

// Users and items: ids below `users` are users, the rest items. Each record
// joins a uniformly random user to an item whose index is log-uniform (a
// random bit length, then uniform within it), so item degrees fall off about
// as 1 / rank, like Zipf's law.
class BipartiteShape final : public Shape {
 public:
  BipartiteShape(const Streams& streams, std::uint64_t records, std::uint64_t vertices)
      : streams_(streams),
        records_(records),
        items_(vertices / 4 == 0 ? 1 : vertices / 4),
        users_(vertices > items_ ? vertices - items_ : 1) {
    while ((std::uint64_t{1} << itemBits_) < items_) ++itemBits_;
  }
  std::uint64_t units() const override { return records_; }
  int pairsOf(std::uint64_t unit, Pair* pairs) const override {
    Rng rng = streams_.at(kPairs, unit);
    const std::uint64_t user = rng.below(users_);
    pairs[0] = {user, users_ + item(rng)};
    return 1;
  }
  std::uint64_t randomVertex(Rng& rng) const override {
    return rng.next() % 2 == 0 ? rng.below(users_) : users_ + item(rng);
  }
  std::uint64_t idLimit() const override { return users_ + items_; }
  std::uint64_t users() const { return users_; }

 private:
  std::uint64_t item(Rng& rng) const {
    const int bits = static_cast<int>(rng.below(static_cast<std::uint64_t>(itemBits_) + 1));
    const std::uint64_t low = bits == 0 ? 0 : std::uint64_t{1} << (bits - 1);
    const std::uint64_t high = std::uint64_t{1} << bits;  // exclusive
    const std::uint64_t index = low + rng.below(high - low);
    return index < items_ ? index : rng.below(items_);
  }

  Streams streams_;
  std::uint64_t records_;
  std::uint64_t items_;
  std::uint64_t users_;
  int itemBits_ = 0;
};

// `pairs` distinct pairs (a random spanning tree, then random pairs), each
// stated about records / pairs times. Record k states pair
// order(k) mod pairs, where order is a permutation of [0, records), so the
// statements of one pair are scattered over the whole file and the last one
// (the one whose weight counts) can be anywhere.
class RepeatsShape final : public Shape {
 public:
  RepeatsShape(const Streams& streams, std::uint64_t records, std::uint64_t pairs,
               std::uint64_t vertices)
      : streams_(streams), records_(records), pairs_(pairs), vertices_(vertices) {
    int bits = 0;
    while ((std::uint64_t{1} << bits) < records_) ++bits;
    halfBits_ = (bits + 1) / 2;
    halfMask_ = (std::uint64_t{1} << halfBits_) - 1;
  }
  std::uint64_t units() const override { return records_; }
  int pairsOf(std::uint64_t unit, Pair* pairs) const override {
    const std::uint64_t pair = order(unit) % pairs_;
    Rng rng = streams_.at(kPairs, pair);
    if (pair + 1 < vertices_) {
      pairs[0] = {pair + 1, rng.below(pair + 1)};
    } else {
      const std::uint64_t a = rng.below(vertices_);
      pairs[0] = {a, rng.below(vertices_)};
    }
    // Half of the statements of a pair name it the other way round.
    if (mix64(unit ^ 0x5851F42D4C957F2DULL) & 1) std::swap(pairs[0].a, pairs[0].b);
    return 1;
  }
  std::uint64_t randomVertex(Rng& rng) const override { return rng.below(vertices_); }
  std::uint64_t idLimit() const override { return vertices_; }

 private:
  // A four-round Feistel network permutes [0, 2^(2 * halfBits)); values at or
  // past `records` walk the cycle until they fall below it, which keeps the
  // map a permutation of [0, records).
  std::uint64_t order(std::uint64_t index) const {
    do {
      std::uint64_t left = index >> halfBits_;
      std::uint64_t right = index & halfMask_;
      for (std::uint64_t round = 0; round < 4; ++round) {
        const std::uint64_t f = streams_.at(kOrder, round * 0x100000000ULL + right).next();
        const std::uint64_t mixed = left ^ (f & halfMask_);
        left = right;
        right = mixed;
      }
      index = left << halfBits_ | right;
    } while (index >= records_);
    return index;
  }

  Streams streams_;
  std::uint64_t records_;
  std::uint64_t pairs_;
  std::uint64_t vertices_;
  int halfBits_ = 0;
  std::uint64_t halfMask_ = 0;
};

class Names {
 public:
  enum class Style { short_, numeric, long_, prefixed, url };
  Names(Style style, int length, std::uint64_t idLimit, std::uint64_t users, const Streams& streams)
      : style_(style),
        length_(length),
        width_(base36Digits(idLimit == 0 ? 0 : idLimit - 1)),
        users_(users),
        streams_(streams) {}

  // Six base-36 digits hold the ids below 36^6 (over 2^31), so that the
  // prefix shared by all names is --name-len - 6 bytes whatever the graph.
  static constexpr int kPrefixedIdDigits = 6;

  // An upper bound on the bytes of one name.
  std::size_t maxLength() const { return 64 + static_cast<std::size_t>(length_); }

  void write(Output& out, std::uint64_t id) const {
    switch (style_) {
      case Style::short_:
        out.put('v');
        out.decimal(id);
        break;
      case Style::numeric:
        out.decimal(id);
        break;
      case Style::long_:
        // A fixed-width id at the end keeps names distinct whatever the prefix.
        out.letters(key(id), length_ > width_ ? length_ - width_ : 0);
        out.base36(id, width_);
        break;
      case Style::prefixed: {
        const int digits = width_ > kPrefixedIdDigits ? width_ : kPrefixedIdDigits;
        out.letters(streams_.at(kPrefix, 0).next(), length_ > digits ? length_ - digits : 0);
        out.base36(id, digits);
        break;
      }
      case Style::url:
        writeUrl(out, id);
        break;
    }
  }

 private:
  std::uint64_t key(std::uint64_t id) const { return streams_.at(kNames, id).next(); }

  // Users `u/<letters>/<id>`, items `https://example.org/item/<id>-<letters>`,
  // each 20 to 40 bytes; the id between fixed separators keeps them distinct.
  void writeUrl(Output& out, std::uint64_t id) const {
    const std::uint64_t k = key(id);
    if (id < users_) {
      const int length = 20 + static_cast<int>(k % 21);
      const int digits = base36Digits(id);
      out.put("u/");
      out.letters(k, length - 3 - digits > 1 ? length - 3 - digits : 1);
      out.put('/');
      out.base36(id, 0);
    } else {
      const std::uint64_t item = id - users_;
      const int length = 28 + static_cast<int>(k % 13);
      const int digits = base36Digits(item);
      out.put("https://example.org/item/");
      out.base36(item, 0);
      out.put('-');
      out.letters(k, length - 26 - digits > 1 ? length - 26 - digits : 1);
    }
  }

  Style style_;
  int length_;
  int width_;
  std::uint64_t users_;
  Streams streams_;
};

class Weights {
 public:
  enum class Range { small, wide, int32, equal, descending };
  // For a shape of `units` units.
  Weights(Range range, std::uint64_t units) : range_(range), units_(units) {}
  // The weight of a record written at `unit`. Every range takes one draw, so
  // a seed gives the same pairs, restatements and self-loops whatever the
  // weights.
  std::int64_t draw(Rng& rng, std::uint64_t unit) const {
    const std::uint64_t bits = rng.next();
    switch (range_) {
      case Range::small:
        return 1 + static_cast<std::int64_t>(bits % 1000);
      case Range::wide:
        return -1000000 + static_cast<std::int64_t>(bits % 2000001);
      case Range::int32:
        return static_cast<std::int64_t>(bits >> 32) - 2147483648LL;
      case Range::equal:
        return 1;
      case Range::descending: {
        // Below 2147483647, which states no edge.
        constexpr std::uint64_t kHeaviest = 2147483646;
        const std::uint64_t left = units_ - unit;
        return static_cast<std::int64_t>(left < kHeaviest ? left : kHeaviest);
      }
    }
    return 0;
  }

 private:
  Range range_;
  std::uint64_t units_;
};

bool parseUnsigned(const char* text, std::uint64_t& value) {
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0';
}

bool parseFraction(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && value >= 0 && value <= 1;
}

// Returns false on a malformed command line.
bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[i + 1];
    std::uint64_t number = 0;
    bool ok = true;
    if (flag == "--shape") {
      options.shape = value;
    } else if (flag == "--records") {
      ok = parseUnsigned(value, options.records);
    } else if (flag == "--vertices") {
      ok = parseUnsigned(value, options.vertices) && options.vertices > 0;
    } else if (flag == "--seed") {
      ok = parseUnsigned(value, options.seed);
    } else if (flag == "--weights") {
      options.weights = value;
    } else if (flag == "--names") {
      options.names = value;
    } else if (flag == "--pairs") {
      ok = parseUnsigned(value, options.pairs) && options.pairs > 0;
    } else if (flag == "--name-len") {
      ok = parseUnsigned(value, number) && number >= 1 && number <= 4096;
      options.nameLength = static_cast<int>(number);
    } else if (flag == "--dup-frac") {
      ok = parseFraction(value, options.dupFraction);
    } else if (flag == "--self-frac") {
      ok = parseFraction(value, options.selfFraction);
    } else if (flag == "--rows") {
      ok = parseUnsigned(value, options.rows) && options.rows > 0;
    } else if (flag == "--cols") {
      ok = parseUnsigned(value, options.cols) && options.cols > 0;
    } else if (flag == "--grid-drop") {
      ok = parseFraction(value, options.gridDrop);
    } else if (flag == "--grid-diag") {
      ok = parseFraction(value, options.gridDiagonal);
    } else if (flag == "--answer") {
      options.answerPath = value;
    } else if (flag == "-o") {
      options.outputPath = value;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "generate_edge_list: bad option %s %s\n", argv[i], value);
      return false;
    }
  }
  const std::string& s = options.shape;
  const std::string& w = options.weights;
  const std::string& n = options.names;
  if (!options.answerPath.empty() && s != "uniform") return false;
  if (options.pairs != 0 && s != "repeats") return false;
  return (s == "uniform" || s == "rmat" || s == "grid" || s == "bipartite" || s == "repeats" ||
          s == "star" || s == "path") &&
         (w == "small" || w == "wide" || w == "int32" || w == "equal" || w == "descending") &&
         (n == "short" || n == "numeric" || n == "long" || n == "prefixed");
}

// Weights whose forest is known without computing it, for graphs too large
// for the verifier: on the uniform shape, the spanning tree's records (vertex
// v > 0 joined to parent(v) < v, at unit v - 1) weigh -10^6..-1 and every
// other pair 0..10^6 or, now and then, 2147483647 (no edge), so the tree is
// the minimum spanning forest and its weight the total. Any later record of
// a tree pair (a restatement, or a random pair that happens to be one) states
// the tree weight again; decoys state a tree pair heavier before its tree
// record, which the tree record then replaces.
class KnownAnswer {
 public:
  // For `units` records over `vertices` vertices: the tree's records are
  // the first min(units, vertices - 1).
  KnownAnswer(const Streams& streams, std::uint64_t units, std::uint64_t vertices)
      : streams_(streams),
        vertices_(vertices),
        treeUnits_(units < vertices - 1 ? units : vertices - 1) {}

  [[nodiscard]] bool isTreeUnit(std::uint64_t unit) const { return unit + 1 < vertices_; }

  // The weight of the tree record of `unit`, drawn first from its extras.
  static std::int64_t treeWeight(Rng& extras) {
    return -1 - static_cast<std::int64_t>(extras.next() % 1000000);
  }
  std::int64_t treeWeightOf(std::uint64_t unit) const {
    Rng extras = streams_.at(kExtras, unit);
    return treeWeight(extras);
  }

  // The weight a record of `pair` states: the tree weight for a tree pair,
  // otherwise a heavy one.
  std::int64_t weightOf(Pair pair, Rng& rng) const {
    const std::uint64_t high = pair.a > pair.b ? pair.a : pair.b;
    const std::uint64_t low = pair.a > pair.b ? pair.b : pair.a;
    if (high != low && high < vertices_ && parentOf(high) == low) return treeWeightOf(high - 1);
    return heavyWeight(rng);
  }

  static std::int64_t heavyWeight(Rng& rng) {
    const std::uint64_t bits = rng.next();
    if (bits % 64 == 0) return 2147483647;
    return static_cast<std::int64_t>((bits >> 6) % 1000001);
  }

  // A decoy for a tree record still to come after `unit`, with probability
  // 1/16: its pair, heavier.
  bool decoy(std::uint64_t unit, Rng& rng, Pair& pair, std::int64_t& weight) const {
    if (unit + 1 >= treeUnits_ || rng.next() % 16 != 0) return false;
    const std::uint64_t later = unit + 1 + rng.below(treeUnits_ - 1 - unit);
    pair = {later + 1, parentOf(later + 1)};
    if (rng.next() & 1) std::swap(pair.a, pair.b);
    weight = heavyWeight(rng);
    return true;
  }

 private:
  // As UniformShape::pairsOf draws it.
  std::uint64_t parentOf(std::uint64_t vertex) const {
    return streams_.at(kPairs, vertex - 1).below(vertex);
  }

  Streams streams_;
  std::uint64_t vertices_;
  std::uint64_t treeUnits_;
};

std::uint64_t squareSide(std::uint64_t cells) {
  std::uint64_t side = 1;
  while (side * side < cells) ++side;
  return side;
}

std::unique_ptr<Shape> makeShape(const Options& options, const Streams& streams) {
  const std::uint64_t records = options.records;
  const std::uint64_t fifth = records / 5 == 0 ? 1 : records / 5;
  const std::uint64_t vertices = options.vertices != 0 ? options.vertices : fifth;
  if (options.shape == "rmat") return std::make_unique<RmatShape>(streams, records, vertices);
  if (options.shape == "star" || options.shape == "path") {
    return std::make_unique<StarOrPathShape>(records, options.shape == "star");
  }
  if (options.shape == "bipartite") {
    return std::make_unique<BipartiteShape>(streams, records, vertices);
  }
  if (options.shape == "repeats") {
    // By default the distinct pairs form a graph of five pairs per vertex. A
    // single vertex has no pair but a self-loop, so a chosen number of pairs
    // gets two at least.
    const std::uint64_t pairs = options.pairs != 0 ? options.pairs : fifth;
    std::uint64_t byDefault = pairs / 5 == 0 ? 1 : pairs / 5;
    if (options.pairs != 0 && byDefault < 2) byDefault = 2;
    return std::make_unique<RepeatsShape>(streams, records, pairs,
                                          options.vertices != 0 ? options.vertices : byDefault);
  }
  if (options.shape == "grid") {
    // About two streets a cell.
    const std::uint64_t side = squareSide(records / 2 == 0 ? 1 : records / 2);
    return std::make_unique<GridShape>(streams, options.rows != 0 ? options.rows : side,
                                       options.cols != 0 ? options.cols : side, options.gridDrop,
                                       options.gridDiagonal);
  }
  return std::make_unique<UniformShape>(streams, records, vertices);
}

Names::Style nameStyle(const Options& options) {
  if (options.shape == "bipartite") return Names::Style::url;
  if (options.names == "numeric") return Names::Style::numeric;
  if (options.names == "long") return Names::Style::long_;
  if (options.names == "prefixed") return Names::Style::prefixed;
  return Names::Style::short_;
}

Weights::Range weightRange(const std::string& weights) {
  if (weights == "small") return Weights::Range::small;
  if (weights == "int32") return Weights::Range::int32;
  if (weights == "equal") return Weights::Range::equal;
  if (weights == "descending") return Weights::Range::descending;
  return Weights::Range::wide;
}

bool generate(const Options& options, std::FILE* file) {
  const Streams streams(options.seed);
  const std::unique_ptr<Shape> shape = makeShape(options, streams);
  const bool bipartite = options.shape == "bipartite";
  const Names names(nameStyle(options), options.nameLength, shape->idLimit(),
                    bipartite ? static_cast<const BipartiteShape&>(*shape).users() : 0, streams);
  const Weights weights(weightRange(options.weights), shape->units());
  const std::uint64_t dupThreshold = threshold(options.dupFraction);
  const std::uint64_t selfThreshold = threshold(options.selfFraction);
  const std::size_t recordBytes = 2 * names.maxLength() + 16;

  Output out(file);
  const auto emit = [&](std::uint64_t a, std::uint64_t b, std::int64_t weight) {
    out.reserve(recordBytes);
    names.write(out, a);
    out.put(' ');
    names.write(out, b);
    out.put(' ');
    out.weight(weight);
    out.put('\n');
  };

  const bool known = !options.answerPath.empty();
  const KnownAnswer answer(streams, shape->units(), shape->idLimit());
  std::int64_t total = 0;
  Pair pairs[Shape::kMaxPairs];
  Pair earlier[Shape::kMaxPairs];
  const std::uint64_t units = shape->units();
  for (std::uint64_t unit = 0; unit < units; ++unit) {
    Rng extras = streams.at(kExtras, unit);
    const int count = shape->pairsOf(unit, pairs);
    for (int i = 0; i < count; ++i) {
      std::int64_t weight = 0;
      if (!known) {
        weight = weights.draw(extras, unit);
      } else if (answer.isTreeUnit(unit)) {
        weight = KnownAnswer::treeWeight(extras);
        total += weight;
      } else {
        weight = answer.weightOf(pairs[i], extras);
      }
      emit(pairs[i].a, pairs[i].b, weight);
    }
    Pair decoy{};
    std::int64_t decoyWeight = 0;
    if (known && answer.decoy(unit, extras, decoy, decoyWeight)) {
      emit(decoy.a, decoy.b, decoyWeight);
    }
    // The extras are rolled once per record just written, after all of the
    // unit's records, so a restated pair is always an earlier one.
    for (int i = 0; i < count; ++i) {
      if (dupThreshold != 0 && extras.chance(dupThreshold)) {
        const std::uint64_t from = extras.below(unit + 1);
        const int found = shape->pairsOf(from, earlier);
        if (found > 0) {
          Pair pair = earlier[extras.below(static_cast<std::uint64_t>(found))];
          if (extras.next() & 1) std::swap(pair.a, pair.b);
          emit(pair.a, pair.b, known ? answer.weightOf(pair, extras) : weights.draw(extras, unit));
        }
      }
      if (selfThreshold != 0 && extras.chance(selfThreshold)) {
        const std::uint64_t vertex = shape->randomVertex(extras);
        emit(vertex, vertex, weights.draw(extras, unit));
      }
    }
  }
  if (!out.flush()) return false;
  if (!known) return true;
  std::FILE* answerFile = std::fopen(options.answerPath.c_str(), "w");
  if (answerFile == nullptr) return false;
  const bool written = std::fprintf(answerFile, "%lld\n", static_cast<long long>(total)) > 0;
  return std::fclose(answerFile) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::FILE* file = stdout;
  if (!options.outputPath.empty()) {
    file = std::fopen(options.outputPath.c_str(), "wb");
    if (file == nullptr) {
      std::fprintf(stderr, "generate_edge_list: cannot open %s\n", options.outputPath.c_str());
      return 1;
    }
  }
  const bool written = generate(options, file);
  if ((file != stdout && std::fclose(file) != 0) || (file == stdout && std::fflush(stdout) != 0) ||
      !written) {
    std::fprintf(stderr, "generate_edge_list: write failed\n");
    return 1;
  }
  return 0;
}
