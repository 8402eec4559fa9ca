// Converts an edge list of ours into the "WeightedEdgeArray" text that the
// PBBS minimum spanning forest programs read, so that bench/compare_pbbs.sh can
// run them on the same graphs. The forest weight is unchanged:
//
//   - names become integer ids 0, 1, 2, ... in the order of first mention;
//   - of the records of one unordered pair, only the last one is kept;
//   - self-loops are dropped, and so are pairs whose kept weight is
//     2147483647 (such an edge never joins a tree);
//   - the kept edges are written in the order of the record that supplied
//     their weight.
//
// Reading follows our input rules (tokens separated by runs of space, tab,
// line feed, carriage return, vertical tab or form feed; a weight is an
// optional sign and the digits after it; reading stops at the first record
// that is incomplete, whose weight is not a number, or whose weight is out of
// the 32-bit range), but it assumes well-formed records, as
// bench/generate_edge_list writes them: a weight followed directly by more
// bytes (`5kg`) is not split into two tokens as mstweight would do, the record
// simply ends the input. It is a benchmark helper, not a second parser.
//
//   to_pbbs_edges IN.txt OUT.we
//       writes OUT.we; prints a one-line summary on standard error.
//   to_pbbs_edges --sum-chosen GRAPH.we CHOSEN
//       CHOSEN is what `pfk -o CHOSEN GRAPH.we` writes (a "sequenceInt" header
//       and edge indices): prints the sum of the chosen edges' weights as a
//       64-bit integer, after checking that the indices are in range, distinct,
//       acyclic and as many as a spanning forest of GRAPH.we has (exit 1 if
//       not).
//
// PBBS keeps weights as float: beyond +-2^24 it may choose another forest,
// which the check in compare_pbbs.sh would then report; a warning says so.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// A read-only view of a whole file.
class MappedFile {
 public:
  explicit MappedFile(const char* path) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) fail(path);
    struct stat st {};
    if (fstat(fd, &st) != 0) fail(path);
    size_ = static_cast<std::size_t>(st.st_size);
    if (size_ > 0) {
      void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (p == MAP_FAILED) fail(path);
      madvise(p, size_, MADV_SEQUENTIAL);
      data_ = static_cast<const char*>(p);
    }
    close(fd);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (size_ > 0) munmap(const_cast<char*>(data_), size_);
  }
  std::string_view text() const { return {data_, size_}; }

 private:
  [[noreturn]] static void fail(const char* path) {
    std::perror(path);
    std::exit(1);
  }
  const char* data_ = "";
  std::size_t size_ = 0;
};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Splits a text into whitespace-separated tokens.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}
  // The next token, or an empty view at the end.
  std::string_view next() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    std::size_t start = pos_;
    while (pos_ < text_.size() && !is_space(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A whole token as a 64-bit integer with an optional sign; false if it is not one
// or does not fit.
bool parse_integer(std::string_view token, std::int64_t& value) {
  if (!token.empty() && token.front() == '+') {
    token.remove_prefix(1);
    if (token.empty() || token.front() == '-') return false;
  }
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  return error == std::errc() && end == token.data() + token.size();
}

struct Record {
  std::uint32_t u, v;
  std::int32_t w;
};

int convert(const char* in_path, const char* out_path) {
  MappedFile in(in_path);
  Tokens tokens(in.text());
  std::unordered_map<std::string_view, std::uint32_t> ids;
  ids.reserve(in.text().size() / 64 + 16);
  auto id_of = [&](std::string_view name) {
    auto [it, inserted] = ids.try_emplace(name, static_cast<std::uint32_t>(ids.size()));
    return it->second;
  };
  std::vector<Record> records;
  records.reserve(in.text().size() / 20 + 16);
  for (;;) {
    std::string_view a = tokens.next(), b = tokens.next(), c = tokens.next();
    if (c.empty()) break;
    std::int64_t w = 0;
    if (!parse_integer(c, w) || w < std::numeric_limits<std::int32_t>::min() ||
        w > std::numeric_limits<std::int32_t>::max())
      break;
    // Ids in the order of first mention: the first name of a record before the second.
    std::uint32_t u = id_of(a);
    std::uint32_t v = id_of(b);
    records.push_back({u, v, static_cast<std::int32_t>(w)});
  }

  // The last record of each unordered pair: sort (pair, record index) and take
  // the highest index of each pair.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> by_pair;
  by_pair.reserve(records.size());
  for (std::size_t r = 0; r < records.size(); ++r) {
    auto [u, v, w] = records[r];
    if (u == v) continue;
    std::uint64_t key = (static_cast<std::uint64_t>(std::min(u, v)) << 32) | std::max(u, v);
    by_pair.emplace_back(key, static_cast<std::uint32_t>(r));
  }
  std::size_t self_loops = records.size() - by_pair.size();
  std::sort(by_pair.begin(), by_pair.end());
  std::vector<bool> keep(records.size(), false);
  std::size_t pairs = 0, never_joins = 0;
  for (std::size_t k = 0; k < by_pair.size(); ++k) {
    if (k + 1 < by_pair.size() && by_pair[k + 1].first == by_pair[k].first) continue;
    ++pairs;
    std::uint32_t r = by_pair[k].second;
    if (records[r].w == std::numeric_limits<std::int32_t>::max()) {
      ++never_joins;
    } else {
      keep[r] = true;
    }
  }
  by_pair = {};

  FILE* out = std::fopen(out_path, "wb");
  if (out == nullptr) {
    std::perror(out_path);
    return 1;
  }
  std::string buffer = "WeightedEdgeArray\n";
  std::size_t kept = 0;
  bool inexact = false;
  auto put = [&](std::int64_t x, char after) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, x).ptr;
    buffer.append(digits, end);
    buffer.push_back(after);
  };
  for (std::size_t r = 0; r < records.size(); ++r) {
    if (!keep[r]) continue;
    put(records[r].u, ' ');
    put(records[r].v, ' ');
    put(records[r].w, '\n');
    ++kept;
    inexact |= records[r].w > (1 << 24) || records[r].w < -(1 << 24);
    if (buffer.size() > (1u << 20)) {
      if (std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) break;
      buffer.clear();
    }
  }
  if (std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size() || std::fclose(out) != 0) {
    std::perror(out_path);
    return 1;
  }
  std::fprintf(stderr,
               "to_pbbs_edges: %zu records, %zu names, %zu self-loops, %zu pairs, "
               "%zu of weight 2147483647 dropped, %zu edges written\n",
               records.size(), ids.size(), self_loops, pairs, never_joins, kept);
  if (inexact)
    std::fprintf(
        stderr,
        "to_pbbs_edges: warning: weights beyond +-2^24 are not exact as PBBS's float weights\n");
  return 0;
}

std::uint32_t find_root(std::vector<std::uint32_t>& parent, std::uint32_t x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

int sum_chosen(const char* graph_path, const char* chosen_path) {
  MappedFile graph(graph_path);
  Tokens g(graph.text());
  if (g.next() != "WeightedEdgeArray") {
    std::fprintf(stderr, "to_pbbs_edges: %s is not a WeightedEdgeArray file\n", graph_path);
    return 1;
  }
  std::vector<Record> edges;
  std::uint64_t vertices = 0;
  for (;;) {
    std::string_view a = g.next();
    if (a.empty()) break;
    std::string_view b = g.next(), c = g.next();
    std::int64_t u = 0, v = 0, w = 0;
    if (!parse_integer(a, u) || !parse_integer(b, v) || !parse_integer(c, w) || u < 0 || v < 0 ||
        u > std::numeric_limits<std::uint32_t>::max() - 1 ||
        v > std::numeric_limits<std::uint32_t>::max() - 1 ||
        w < std::numeric_limits<std::int32_t>::min() ||
        w > std::numeric_limits<std::int32_t>::max()) {
      std::fprintf(stderr, "to_pbbs_edges: bad edge %zu in %s\n", edges.size(), graph_path);
      return 1;
    }
    edges.push_back({static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(v),
                     static_cast<std::int32_t>(w)});
    vertices = std::max<std::uint64_t>(vertices, static_cast<std::uint64_t>(std::max(u, v)) + 1);
  }

  MappedFile chosen(chosen_path);
  Tokens c(chosen.text());
  if (c.next() != "sequenceInt") {
    std::fprintf(stderr, "to_pbbs_edges: %s is not a sequenceInt file\n", chosen_path);
    return 1;
  }
  std::vector<std::uint32_t> forest(vertices);
  std::iota(forest.begin(), forest.end(), 0u);
  std::vector<bool> seen(edges.size(), false);
  std::int64_t sum = 0;
  std::size_t count = 0;
  for (std::string_view t = c.next(); !t.empty(); t = c.next()) {
    std::int64_t e = 0;
    if (!parse_integer(t, e) || e < 0 || static_cast<std::uint64_t>(e) >= edges.size() || seen[e]) {
      std::fprintf(stderr, "to_pbbs_edges: bad or repeated edge index '%.*s'\n",
                   static_cast<int>(t.size()), t.data());
      return 1;
    }
    seen[e] = true;
    std::uint32_t ru = find_root(forest, edges[e].u), rv = find_root(forest, edges[e].v);
    if (ru == rv) {
      std::fprintf(stderr, "to_pbbs_edges: chosen edge %lld closes a cycle\n",
                   static_cast<long long>(e));
      return 1;
    }
    forest[ru] = rv;
    sum += edges[e].w;
    ++count;
  }
  // As many edges as any spanning forest of the graph has.
  std::iota(forest.begin(), forest.end(), 0u);
  std::size_t needed = 0;
  for (const Record& e : edges) {
    std::uint32_t ru = find_root(forest, e.u), rv = find_root(forest, e.v);
    if (ru != rv) {
      forest[ru] = rv;
      ++needed;
    }
  }
  if (count != needed) {
    std::fprintf(stderr, "to_pbbs_edges: %zu edges chosen, a spanning forest has %zu\n", count,
                 needed);
    return 1;
  }
  std::printf("%lld\n", static_cast<long long>(sum));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--sum-chosen") return sum_chosen(argv[2], argv[3]);
  if (argc == 3 && argv[1][0] != '-') return convert(argv[1], argv[2]);
  std::fprintf(stderr,
               "usage: to_pbbs_edges IN.txt OUT.we\n"
               "       to_pbbs_edges --sum-chosen GRAPH.we CHOSEN\n");
  return 2;
}
