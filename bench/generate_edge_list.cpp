// Writes a random edge list for benchmarks: VERTICES vertices named v0, v1,
// ..., a random spanning tree so that the graph is connected, then random
// extra edges up to RECORDS records, weights uniform in 1..1000.
//
//   generate_edge_list VERTICES RECORDS SEED > graph.txt
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s VERTICES RECORDS SEED\n", argv[0]);
    return 2;
  }
  const std::uint64_t vertices = std::strtoull(argv[1], nullptr, 10);
  const std::uint64_t records = std::strtoull(argv[2], nullptr, 10);
  std::mt19937_64 random(std::strtoull(argv[3], nullptr, 10));
  if (vertices < 2) return 2;
  std::string out;
  const auto emit = [&out](std::uint64_t a, std::uint64_t b, std::uint64_t weight) {
    out += 'v';
    out += std::to_string(a);
    out += " v";
    out += std::to_string(b);
    out += ' ';
    out += std::to_string(weight);
    out += '\n';
    if (out.size() > (1 << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  };
  for (std::uint64_t i = 0; i < records; ++i) {
    const std::uint64_t weight = 1 + random() % 1000;
    if (i + 1 < vertices) {
      emit(i + 1, random() % (i + 1), weight);  // tree edge to an earlier vertex
    } else {
      emit(random() % vertices, random() % vertices, weight);
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
