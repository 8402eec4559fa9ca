// The parallel pairs build: the records of the pieces in use scattered to buckets
// of their larger id on all workers, then each bucket sorted and reduced to
// its distinct pairs, with the memory of each pass given back behind it.
#include "graph/pairs/edge_bucketing.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "graph/pairs/bucket_reduce.hpp"
#include "graph/pairs/bucket_scatter.hpp"
#include "graph/pairs/bucket_width.hpp"
#include "memory/large_blocks.hpp"
#include "memory/pod_array.hpp"
#include "memory/segment_release.hpp"
#include "parallel/ordered_frontier.hpp"
#include "parallel/parallel_for.hpp"
#include "parallel/phase_laps.hpp"

namespace mstweight {

namespace {

// Blocks of records a worker scatters as one unit (some 1M records): its
// counts are one row of the prefix sum.
constexpr std::size_t kUnitBlocks = (std::size_t{1} << 20) / PackedEdges::kBlockRecords;

struct Unit {
  const PackedEdges* records;
  std::size_t firstBlock;
  std::size_t endBlock;
  std::size_t owner;  // index into the owners
};

// One owner of records: its units by position in its blocks; its memory
// goes back up to the first of them not yet scattered.
struct Owner {
  Owner(PackedEdges* blocks, std::vector<std::size_t> byPosition)
      : records(blocks), scattered(byPosition.size()), units(std::move(byPosition)) {}
  PackedEdges* records;
  OrderedFrontier scattered;  // over `units`
  std::vector<std::size_t> units;
};

// Unpacks each block of a unit into `buffer` (room for a block) and hands
// the block's records to `visit`.
template <class Visit>
void forEachBlockOf(const Unit& unit, Edge* buffer, Visit&& visit) {
  for (std::size_t block = unit.firstBlock; block < unit.endBlock; ++block) {
    visit(buffer, unit.records->unpack(block, buffer));
  }
}

// The runs cut into units, in input order, and their owners.
struct Units {
  std::vector<Unit> units;
  std::deque<Owner> owners;       // a deque: an owner's frontier holds a mutex
  std::vector<std::size_t> rank;  // of each unit among its owner's
  std::size_t records = 0;
};

Units cutIntoUnits(std::span<const EdgeRun> runs) {
  Units cut;
  std::vector<PackedEdges*> arrays;
  std::vector<std::vector<std::size_t>> unitsOf;
  for (const EdgeRun& run : runs) {
    const auto found = std::find(arrays.begin(), arrays.end(), run.owner);
    const auto owner = static_cast<std::size_t>(found - arrays.begin());
    if (found == arrays.end()) {
      arrays.push_back(run.owner);
      unitsOf.emplace_back();
    }
    const std::size_t end = run.firstBlock + run.blocks;
    for (std::size_t at = run.firstBlock; at < end; at += kUnitBlocks) {
      unitsOf[owner].push_back(cut.units.size());
      cut.units.push_back({run.owner, at, std::min(end, at + kUnitBlocks), owner});
    }
    for (std::size_t block = run.firstBlock; block < end; ++block) {
      cut.records += run.owner->recordsIn(block);
    }
  }
  cut.rank.resize(cut.units.size());
  for (std::size_t o = 0; o < arrays.size(); ++o) {
    std::vector<std::size_t>& units = unitsOf[o];
    std::sort(units.begin(), units.end(), [&cut](std::size_t a, std::size_t b) {
      return cut.units[a].firstBlock < cut.units[b].firstBlock;
    });
    for (std::size_t r = 0; r < units.size(); ++r) cut.rank[units[r]] = r;
    cut.owners.emplace_back(arrays[o], std::move(units));
  }
  return cut;
}

// The scatter's result: every record's entry under its larger id, bucket
// by bucket, each bucket in input order.
struct Scattered {
  PodArray<PairEntry> targets;
  PodArray<std::uint16_t> sources;
  PodArray<std::uint64_t> bucketStarts;  // bucket b is [bucketStarts[b], bucketStarts[b + 1])
};

// Counts per unit and bucket, then each unit's first place in each bucket:
// bucket-major, units in input order, so that each bucket keeps input order.
PodArray<std::uint64_t> placeUnits(const Units& cut, std::size_t buckets, unsigned bits,
                                   ThreadPool& pool, Scattered& scattered) {
  const std::vector<Unit>& units = cut.units;
  PodArray<std::uint64_t> places = PodArray<std::uint64_t>::zeroed(units.size() * buckets);
  parallelFor(pool, units.size(), 1, [&](std::size_t first, std::size_t last, unsigned) {
    const auto buffer = std::make_unique_for_overwrite<Edge[]>(PackedEdges::kBlockRecords);
    for (std::size_t u = first; u < last; ++u) {
      forEachBlockOf(units[u], buffer.get(), [&](const Edge* edges, std::size_t count) {
        countByBucket<ListedUnder::largerEnd>(edges, count, bits, places.data() + u * buckets);
      });
    }
  });
  scattered.bucketStarts.resize(buckets + 1);
  std::uint64_t running = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    scattered.bucketStarts[b] = running;
    for (std::size_t u = 0; u < units.size(); ++u) {
      const std::uint64_t count = places[u * buckets + b];
      places[u * buckets + b] = running;
      running += count;
    }
  }
  scattered.bucketStarts[buckets] = running;
  return places;
}

// Scatters every unit to the places placeUnits gave it, giving each owner's
// records back from its front as its units are done.
Scattered scatterUnits(Units& cut, std::size_t buckets, unsigned bits, ThreadPool& pool) {
  Scattered scattered;
  PodArray<std::uint64_t> places = placeUnits(cut, buckets, bits, pool, scattered);
  // On small pages. Each unit writes a little to every bucket: on huge pages
  // the first units would make both arrays resident whole while the packed
  // records are still there (on 50M uniform records, 878 MB against 720 at
  // the end of loading). Small pages take more faults, which from every
  // worker at once queue on the kernel's page lists, but huge pages from
  // memory the machine had given back cost more (see huge_pages.hpp): even 1M
  // records on 15 CPUs took 0.83-0.90x the time on small pages after a pause,
  // 0.97-1.0x straight after a run.
  scattered.targets.preferSmallPages();
  scattered.sources.preferSmallPages();
  scattered.targets.resize(cut.records);
  scattered.sources.resize(cut.records);
  parallelFor(pool, cut.units.size(), 1, [&](std::size_t first, std::size_t last, unsigned) {
    const auto buffer = std::make_unique_for_overwrite<Edge[]>(PackedEdges::kBlockRecords);
    for (std::size_t u = first; u < last; ++u) {
      const Unit& unit = cut.units[u];
      forEachBlockOf(unit, buffer.get(), [&](const Edge* edges, std::size_t count) {
        scatterByBucket<ListedUnder::largerEnd>(edges, count, bits, places.data() + u * buckets,
                                                scattered.targets.data(), scattered.sources.data());
      });
      Owner& owner = cut.owners[unit.owner];
      owner.scattered.finish(cut.rank[u], [&](std::size_t frontier) {
        owner.records->discardBefore(frontier < owner.units.size()
                                         ? cut.units[owner.units[frontier]].firstBlock
                                         : owner.records->blockCount());
      });
    }
  });
  return scattered;
}

// Per worker, what a bucket's reduce reuses from one bucket to the next.
struct Reducer {
  BucketReducer<std::uint32_t> reducer;
  PodArray<PairEntry> sorted;  // where a bucket is sorted before it goes home
  bool ownArrays = false;      // buckets are sorted into arrays of their own
};

// Sorting space kept by a worker from one bucket to the next, at most (a
// bucket of 50M uniform records takes some 650 KiB); a larger bucket, a
// hub's, gets an array of its own.
constexpr std::size_t kKeptSortedEntries = (std::size_t{4} << 20) / sizeof(PairEntry);

// From 1 MiB mapped, on huge pages, so that it leaves nothing behind in a
// heap: from a heap, the spaces of 10M records with equal weights stayed to
// the end, 8% of the run's peak; on small pages, their page faults took what
// the store saves. Below, a huge page each would cost more than the space:
// at 1M records, 15 of them took the run from 35 to 59 MB.
PodArray<PairEntry> sortingSpace(std::size_t entries) {
  return PodArray<PairEntry>::zeroed(entries, std::size_t{1} << 20);
}

// Sorts and reduces each bucket. Its kept entries go back where the scatter
// wrote them, by way of the worker's sorting space: the scattered entries
// become the buckets' store, and the whole 2 MiB units of what the
// reduction dropped go back to the system. Sorted into arrays of their own
// instead, fresh memory each, the buckets of 50M uniform records took 96-99
// ms to reduce on 15 CPUs, 37 of them faulting those arrays in.
//
// Where a bucket drops a quarter of its entries or more (pairs given again
// and again), the store would hold that much dead memory to the end, and a
// sorting space beside the buckets' arrays: from then on the worker sorts
// each bucket into an array of its own, which sheds what the reduction
// dropped, and the scattered entries go back as their buckets are done.
void reduceBuckets(Scattered& scattered, unsigned bits, ThreadPool& pool, EdgeBuckets& result) {
  const std::size_t buckets = result.buckets.size();
  // The sorting spaces, a bucket's size each, come to a 32nd of the entries
  // at most where there are 40 buckets a worker: with fewer (graphs of fewer
  // vertices), they would raise the peak of a graph whose largest memory is
  // its scattered entries (10M records with equal weights: 8%).
  std::vector<Reducer> reducers(pool.size());
  if (buckets < std::size_t{40} * pool.size()) {
    for (Reducer& reducer : reducers) reducer.ownArrays = true;
  }
  const std::span<const std::uint64_t> starts(scattered.bucketStarts.data(), buckets + 1);
  // A unit of the scattered entries goes back once every bucket that shares
  // it is done with it: those in arrays of their own are.
  SegmentRelease<PairEntry> targetsGoBack(scattered.targets, starts);
  SegmentRelease<std::uint16_t> sourcesGoBack(scattered.sources, starts);
  parallelFor(pool, buckets, 1, [&](std::size_t first, std::size_t last, unsigned worker) {
    Reducer& mine = reducers[worker];
    for (std::size_t b = first; b < last; ++b) {
      const BucketSegment segment{scattered.bucketStarts[b], scattered.bucketStarts[b + 1]};
      EdgeBuckets::Bucket& bucket = result.buckets[b];
      bucket.firstVertex = static_cast<std::uint32_t>(b << bits);
      const std::size_t width = bucketWidth(b, bits, result.vertexCount);
      const std::uint64_t count = segment.end - segment.begin;
      // A bucket counts in 32 bits: past that (some 4G records under 2^14
      // ids, 48 GiB of them) the graph could not be held anyway.
      if (count > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
      const bool ownArray = mine.ownArrays || count > kKeptSortedEntries;
      if (ownArray) {
        bucket.ownEntries.resize(count);
      } else if (mine.sorted.size() < count) {
        mine.sorted = PodArray<PairEntry>();
        mine.sorted = sortingSpace(std::min<std::size_t>(count + count / 4, kKeptSortedEntries));
      }
      PairEntry* sorted = ownArray ? bucket.ownEntries.data() : mine.sorted.data();
      bucket.offsets.resize(width + 1);
      const std::uint64_t held =
          mine.reducer.reduce(std::span<const BucketSegment>(&segment, 1), scattered.targets.data(),
                              scattered.sources.data(), width, sorted, bucket.offsets.data(), 0);
      const bool droppedMuch = held < count - count / 4;
      if (ownArray || droppedMuch) {
        bucket.ownEntries.resize(held);
        if (ownArray) {
          bucket.ownEntries.shrinkToFit();
        } else {  // the first such bucket of this worker's
          std::copy_n(sorted, held, bucket.ownEntries.data());
          mine.ownArrays = true;
          mine.sorted = PodArray<PairEntry>();
        }
        if (held == 0) bucket.ownEntries = PodArray<PairEntry>();
        bucket.entries = std::span<PairEntry>(bucket.ownEntries.data(), held);
        targetsGoBack.finish(b);
      } else {
        PairEntry* home = scattered.targets.data() + segment.begin;
        std::copy_n(sorted, held, home);
        bucket.entries = std::span<PairEntry>(home, held);
        scattered.targets.discard(segment.begin + held, segment.end);
      }
      sourcesGoBack.finish(b);
    }
  });
  result.entryStore = std::move(scattered.targets);
}

}  // namespace

EdgeBuckets bucketEdges(std::span<const EdgeRun> runs, std::uint32_t vertexCount, ThreadPool& pool,
                        const std::function<void()>& scattered, unsigned bucketBits) {
  const unsigned bits = bucketBits != 0 ? bucketBits : parallelBucketBits(vertexCount, pool.size());
  const std::size_t buckets = bucketCount(vertexCount, bits);
  EdgeBuckets result;
  result.vertexCount = vertexCount;
  result.buckets.resize(buckets);
  if (buckets == 0) {
    scattered();
    return result;
  }
  Scattered pairs;
  {
    Units cut = cutIntoUnits(runs);
    pairs = scatterUnits(cut, buckets, bits, pool);
  }
  scattered();
  lapPhase("scatter");
  {
    const LargeBlocksFromHeaps bucketsFromHeaps;
    reduceBuckets(pairs, bits, pool, result);
  }
  lapPhase("reduce");
  return result;
}

}  // namespace mstweight
