// Where the time of a whole run goes: drives the library's own pipeline on an
// edge-list file with a steady_clock lap, the minor page faults, the resident
// memory after each phase and the peak within it (in bytes a record too).
//
//   phase_breakdown FILE
//
// Reading and parsing are timed twice: alone (a pass that only parses), and
// as the remainder of the loading pass once interning and appending, which
// are timed per batch, are taken out. The page faults of the whole loading
// pass, and its peak memory, are shown on its first line (counting faults per
// batch would cost more than the appends).
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/edge_list_reader.hpp"
#include "app/input_file.hpp"
#include "graph/forest/prim_forest.hpp"
#include "graph/names/name_table.hpp"
#include "graph/pairs/adjacency.hpp"
#include "graph/pairs/radix_partition.hpp"
#include "graph/records/edge_list.hpp"

namespace {

using namespace mstweight;
using Clock = std::chrono::steady_clock;

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The peak resident memory since the last resetPeak(), from the kernel's
// high-water mark (Linux; 0 elsewhere).
long phasePeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * 4;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class Laps {
 public:
  explicit Laps(std::size_t records) : records_(records) {}
  void add(const char* phase, double secs, long faults) {
    std::printf("%-34s %8.3f s %7.1f ns/rec %9ld faults %6ld MiB now %6ld MiB peak %5.1f B/rec\n",
                phase, secs, records_ != 0 ? secs * 1e9 / static_cast<double>(records_) : 0.0,
                faults, residentKiB() / 1024, phasePeakKiB() / 1024,
                records_ != 0
                    ? static_cast<double>(phasePeakKiB()) * 1024 / static_cast<double>(records_)
                    : 0.0);
    resetPeak();
    total_ += secs;
  }
  [[nodiscard]] double total() const { return total_; }

 private:
  std::size_t records_;
  double total_ = 0;
};

// Runs `work` and reports it as one lap.
template <class Work>
void lap(Laps& laps, const char* phase, Work&& work) {
  const long faults = minorFaults();
  const Clock::time_point start = Clock::now();
  work();
  laps.add(phase, seconds(Clock::now() - start), minorFaults() - faults);
}

std::size_t parseOnly(const char* path) {
  InputFile file(path);
  EdgeListReader reader(file);
  std::size_t records = 0;
  std::int64_t weights = 0;
  reader.forEachBatch([&](std::span<const EdgeRecord> batch) {
    records += batch.size();
    for (const EdgeRecord& record : batch) weights += record.weight;
  });
  if (weights == 42) std::printf(" ");  // keeps the sum alive
  return records;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const char* path = argv[1];
  std::size_t records = parseOnly(path);  // warms the page cache
  Laps laps(records);
  lap(laps, "read+parse alone (not in total)", [&] { records = parseOnly(path); });
  const double parseAlone = laps.total();

  const Clock::time_point wholeStart = Clock::now();
  Laps phases(records);
  NameTable names(NameTable::randomSeed());
  EdgeList edges(NameTable::randomSeed());
  Clock::duration interning{};
  Clock::duration appending{};
  Clock::duration compacting{};
  const long loadFaults = minorFaults();
  const Clock::time_point loadStart = Clock::now();
  {
    InputFile file(path);
    EdgeListReader reader(file);
    std::string_view batchNames[NameTable::kBatchSize];
    std::uint32_t ids[NameTable::kBatchSize];
    reader.forEachBatch([&](std::span<const EdgeRecord> batch) {
      for (std::size_t i = 0; i < batch.size(); ++i) {
        batchNames[2 * i] = batch[i].name1;
        batchNames[2 * i + 1] = batch[i].name2;
      }
      const Clock::time_point a = Clock::now();
      names.internBatch(batchNames, 2 * batch.size(), ids);
      const Clock::time_point b = Clock::now();
      const std::size_t compactionsBefore = edges.compactions();
      for (std::size_t i = 0; i < batch.size(); ++i) {
        if (ids[2 * i] != ids[2 * i + 1]) edges.add(ids[2 * i], ids[2 * i + 1], batch[i].weight);
      }
      const Clock::time_point c = Clock::now();
      (edges.compactions() != compactionsBefore ? compacting : appending) += c - b;
      interning += b - a;
    });
  }
  const double load = seconds(Clock::now() - loadStart);
  const long loadFaultsTotal = minorFaults() - loadFaults;
  phases.add("read+parse (load minus the rest)",
             load - seconds(interning) - seconds(appending) - seconds(compacting), loadFaultsTotal);
  phases.add("interning", seconds(interning), 0);
  phases.add("record appends", seconds(appending), 0);
  char compactionLabel[64];
  std::snprintf(compactionLabel, sizeof compactionLabel, "compaction (%zu times)",
                edges.compactions());
  phases.add(compactionLabel, seconds(compacting), 0);
  std::printf("  %u vertices, %zu records kept of %zu\n", names.size(), edges.size(), records);

  const std::uint32_t vertices = names.size();
  lap(phases, "free names", [&] { names.release(); });
  PodArray<Edge> stored = edges.takeRecords();
  PartitionedEntries parts;
  Adjacency adjacency;
  if (vertices <= AdjacencyShape{}.directMaxVertices) {
    lap(phases, "direct sort and keep-last",
        [&] { adjacency = buildAdjacency(std::move(stored), vertices); });
  } else {
    lap(phases, "radix partition (frees records)", [&] {
      parts = partitionByBucket(stored.data(), stored.size(), vertices, AdjacencyShape{}, &stored);
    });
    lap(phases, "free records", [&] { stored = PodArray<Edge>(); });
    lap(phases, "bucket sorts and keep-last",
        [&] { adjacency = adjacencyFromPartition(std::move(parts), vertices, AdjacencyShape{}); });
  }
  std::int64_t total = 0;
  lap(phases, "Prim", [&] { total = primTotal(adjacency, vertices); });
  lap(phases, "free adjacency", [&] { adjacency = Adjacency(); });
  const double whole = seconds(Clock::now() - wholeStart);
  std::printf("%-34s %8.3f s %7.1f ns/rec (laps sum %.3f s; parse alone %.3f s)\n", "whole", whole,
              whole * 1e9 / static_cast<double>(records), phases.total(), parseAlone);
  std::printf("total %lld\n", static_cast<long long>(total));
  return 0;
}
