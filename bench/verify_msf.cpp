// An independent check of mstweight's total, written for clarity rather than
// speed and sharing no code with it:
//
//   verify_msf FILE      prints the total weight of a minimum spanning forest
//
// It reads the records as the tool does (README, "Input"), interns names in a
// std::unordered_map, keeps the last record of each unordered pair, drops
// self-loops and pairs whose kept weight is 2147483647, and runs Kruskal's
// algorithm with union-find. On a file the tool can read it prints the same
// line the tool prints.
//
// Memory: 16 bytes a record plus about 64 bytes a distinct short name; a
// 200M-record file of 40M names peaks near 6 GiB.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr std::int32_t kNoEdge = std::numeric_limits<std::int32_t>::max();

// Byte-at-a-time reading with one byte of lookahead.
class Bytes {
 public:
  explicit Bytes(std::FILE* file) : file_(file), buffer_(std::make_unique<char[]>(kSize)) {}
  // The next byte, or -1 at the end of the input or on a read error.
  int peek() {
    if (next_ == size_ && !fill()) return -1;
    return static_cast<unsigned char>(buffer_[next_]);
  }
  void skip() { ++next_; }
  bool failed() const { return std::ferror(file_) != 0; }

 private:
  bool fill() {
    size_ = std::fread(buffer_.get(), 1, kSize, file_);
    next_ = 0;
    return size_ != 0;
  }

  static constexpr std::size_t kSize = std::size_t{1} << 16;
  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::size_t next_ = 0;
};

bool isSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(int c) { return c >= '0' && c <= '9'; }

void skipSpace(Bytes& in) {
  while (isSpace(in.peek())) in.skip();
}

// A name: the run of bytes up to the next whitespace. False at the end.
bool readName(Bytes& in, std::string& name) {
  skipSpace(in);
  name.clear();
  for (int c = in.peek(); c != -1 && !isSpace(c); c = in.peek()) {
    name.push_back(static_cast<char>(c));
    in.skip();
  }
  return !name.empty();
}

// A weight: optional sign, then the longest run of digits, which must fit in
// 32 signed bits. What follows the digits is left for the next name.
bool readWeight(Bytes& in, std::int32_t& weight) {
  skipSpace(in);
  bool negative = false;
  if (in.peek() == '-' || in.peek() == '+') {
    negative = in.peek() == '-';
    in.skip();
  }
  if (!isDigit(in.peek())) return false;
  // Past 2^31 the weight is out of range whatever digits follow, so the
  // magnitude stops growing there (and cannot overflow).
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (int c = in.peek(); isDigit(c); c = in.peek()) {
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (c - '0');
    in.skip();
  }
  if (magnitude > (negative ? kLimit : kLimit - 1)) return false;
  const std::int64_t value = negative ? -magnitude : magnitude;
  weight = static_cast<std::int32_t>(value);
  return true;
}

struct Record {
  std::uint32_t low;   // the smaller vertex id of the pair
  std::uint32_t high;  // the larger
  std::int32_t weight;
  std::uint32_t order;  // position in the file among the kept records
};

class UnionFind {
 public:
  explicit UnionFind(std::size_t size) : parent_(size), size_(size, 1) {
    for (std::size_t v = 0; v < size; ++v) parent_[v] = static_cast<std::uint32_t>(v);
  }
  std::uint32_t find(std::uint32_t v) {
    while (parent_[v] != v) v = parent_[v] = parent_[parent_[v]];  // path halving
    return v;
  }
  // False when u and v were already joined.
  bool join(std::uint32_t u, std::uint32_t v) {
    u = find(u);
    v = find(v);
    if (u == v) return false;
    if (size_[u] < size_[v]) std::swap(u, v);
    parent_[v] = u;
    size_[u] += size_[v];
    return true;
  }

 private:
  std::vector<std::uint32_t> parent_;
  std::vector<std::uint32_t> size_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: verify_msf FILE\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::printf("Failed to open file.\n");
    return 0;
  }

  // A deque grows without moving what it holds, so the peak is the records
  // themselves, never twice them.
  std::deque<Record> records;
  std::size_t vertexCount = 0;
  {
    std::unordered_map<std::string, std::uint32_t> ids;
    const auto intern = [&ids](const std::string& name) {
      return ids.try_emplace(name, static_cast<std::uint32_t>(ids.size())).first->second;
    };
    Bytes in(file);
    std::string name1;
    std::string name2;
    std::int32_t weight = 0;
    while (readName(in, name1) && readName(in, name2) && readWeight(in, weight)) {
      const std::uint32_t a = intern(name1);
      const std::uint32_t b = intern(name2);
      if (a == b) continue;
      if (records.size() == std::numeric_limits<std::uint32_t>::max() ||
          ids.size() > std::numeric_limits<std::uint32_t>::max()) {
        std::fprintf(stderr, "verify_msf: more than 2^32 records or names\n");
        return 1;
      }
      records.push_back(
          {std::min(a, b), std::max(a, b), weight, static_cast<std::uint32_t>(records.size())});
    }
    if (in.failed()) {
      std::printf("Failed to read file.\n");
      return 0;
    }
    vertexCount = ids.size();
  }
  std::fclose(file);

  // Sorted by pair and then by position, the last record of a run of equal
  // pairs is the one whose weight counts.
  std::sort(records.begin(), records.end(), [](const Record& x, const Record& y) {
    if (x.low != y.low) return x.low < y.low;
    if (x.high != y.high) return x.high < y.high;
    return x.order < y.order;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const bool lastOfPair = i + 1 == records.size() || records[i + 1].low != records[i].low ||
                            records[i + 1].high != records[i].high;
    if (lastOfPair && records[i].weight != kNoEdge) records[kept++] = records[i];
  }
  records.resize(kept);

  std::sort(records.begin(), records.end(),
            [](const Record& x, const Record& y) { return x.weight < y.weight; });
  UnionFind forest(vertexCount);
  std::int64_t total = 0;
  for (const Record& r : records) {
    if (forest.join(r.low, r.high)) total += r.weight;
  }
  std::printf("%lld\n", static_cast<long long>(total));
  return 0;
}
