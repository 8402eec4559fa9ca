// The shared name table from several threads at once: every thread sees one
// id per name, distinct names get distinct ids, and growing the table under
// way loses or duplicates nothing; the table grows when four fifths full, by
// a quarter once large, and its probe runs wrap at its end.
#include "graph/names/concurrent_name_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using mstweight::ConcurrentNameTable;
using Names = std::vector<std::string>;

constexpr mstweight::NameHashSeed kSeed{0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL};

// Short, medium and long names, the empty one, names that differ only after
// a NUL byte or in their last byte, and names that look like "v3" without
// being it.
std::vector<std::string> nameSet(std::size_t count) {
  std::vector<std::string> names;
  names.emplace_back();
  names.emplace_back(std::string("a\0b", 3));
  names.emplace_back(std::string("a\0c", 3));
  for (const char* lookalike : {"v03", "v003", "v+3", "v-3", "v3x", "V3", "v", "3", "03", "v 3",
                                "v4294967296", "v99999999999"}) {
    names.emplace_back(lookalike);
  }
  for (std::size_t i = 0; names.size() < count; ++i) {
    switch (i % 3) {
      case 0:
        names.push_back(std::string("v").append(std::to_string(i)));
        break;
      case 1:
        names.push_back(std::string("medium-").append(std::to_string(i % 10000)));
        break;
      default:
        names.push_back(std::string(40, 'x').append(std::to_string(i)));
        break;
    }
  }
  return names;
}

// The i-th of a run of distinct names, short (for i below 10^7), medium and
// long in turn; runs of another `kind` share none of them.
std::string distinctName(std::size_t i, char kind = 'n') {
  std::string name(1, kind);
  switch (i % 3) {
    case 0:
      return name.append(std::to_string(i));
    case 1:
      name.append("m").append(std::to_string(i));
      return name.append(11 - std::min<std::size_t>(name.size(), 11), '-');
    default:
      return name.append("-a-long-name/").append(std::to_string(i));
  }
}

Names distinctNames(std::size_t count, char kind = 'n') {
  Names names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) names.push_back(distinctName(i, kind));
  return names;
}

// The ids of `names`, interned in full batches on `worker`.
std::vector<std::uint32_t> internAll(ConcurrentNameTable& table, unsigned worker,
                                     const Names& names) {
  std::vector<std::uint32_t> ids(names.size());
  std::string_view batch[ConcurrentNameTable::kBatchSize];
  for (std::size_t first = 0; first < names.size(); first += ConcurrentNameTable::kBatchSize) {
    const std::size_t count = std::min(ConcurrentNameTable::kBatchSize, names.size() - first);
    for (std::size_t i = 0; i < count; ++i) batch[i] = names[first + i];
    table.internBatch(worker, batch, count, ids.data() + first);
  }
  return ids;
}

// Every id below the table's id space and none twice.
void expectDistinctIds(const std::vector<std::uint32_t>& ids, const ConcurrentNameTable& table) {
  std::vector<bool> taken(table.idSpace());
  for (const std::uint32_t id : ids) {
    ASSERT_LT(id, table.idSpace());
    EXPECT_FALSE(taken[id]) << "two names share id " << id;
    taken[id] = true;
  }
}

// Where a name's probe starts in a table of `slots`: the high half of its
// hash times the size.
std::size_t homeSlotOf(std::string_view name, std::size_t slots) {
  return static_cast<std::size_t>(
      mstweight::detail::multiplyHigh(mstweight::keyFor(name, kSeed).hash, slots));
}

bool isPowerOfTwo(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Numbered names ("v0" to "v19999" of 30000 names, kept by number) and the
// rest (hashed) alike.
constexpr std::uint32_t kNumberedLimits[] = {0, 20000};
constexpr std::string_view kNumberedSample[] = {"v1"};

TEST(ConcurrentNameTable, OneIdPerNameFromEveryThread) {
  for (const unsigned threads : {1U, 2U, 4U, 7U}) {
    for (const std::uint32_t limit : kNumberedLimits) {
      SCOPED_TRACE(testing::Message() << threads << " threads, numbered below " << limit);
      const std::vector<std::string> names = nameSet(30000);
      // Sized for far fewer names, so that it grows several times under way.
      ConcurrentNameTable table(kSeed, threads, 16, limit, kNumberedSample);
      std::vector<std::map<std::string_view, std::uint32_t>> seen(threads);
      std::vector<std::thread> workers;
      for (unsigned w = 0; w < threads; ++w) {
        workers.emplace_back([&, w] {
          std::mt19937_64 random(w + 1);
          std::string_view batch[ConcurrentNameTable::kBatchSize];
          std::uint32_t ids[ConcurrentNameTable::kBatchSize];
          for (int round = 0; round < 400; ++round) {
            const std::size_t count = 1 + random() % ConcurrentNameTable::kBatchSize;
            for (std::size_t i = 0; i < count; ++i) batch[i] = names[random() % names.size()];
            table.internBatch(w, batch, count, ids);
            for (std::size_t i = 0; i < count; ++i) {
              const auto [at, fresh] = seen[w].emplace(batch[i], ids[i]);
              if (!fresh) {
                EXPECT_EQ(at->second, ids[i]) << "a name changed its id";
              }
            }
          }
        });
      }
      for (std::thread& worker : workers) worker.join();

      std::map<std::string_view, std::uint32_t> all;
      for (const auto& own : seen) {
        for (const auto& [name, id] : own) {
          const auto [at, fresh] = all.emplace(name, id);
          EXPECT_EQ(at->second, id) << "threads disagree on a name's id";
        }
      }
      std::set<std::uint32_t> ids;
      for (const auto& [name, id] : all) {
        EXPECT_LT(id, table.idSpace());
        EXPECT_TRUE(ids.insert(id).second) << "two names share an id";
      }
      EXPECT_EQ(table.size(), all.size()) << threads << " threads";
      // Ids are dense but for each thread's unused block end.
      EXPECT_LE(table.idSpace(), all.size() + std::size_t{threads} * ConcurrentNameTable::kIdBlock);
      // Sized for few names, the table hands out ids in its smallest blocks.
      EXPECT_LE(table.idSpace(), all.size() + std::size_t{threads} * 64) << threads << " threads";
    }
  }
}

// Where the sample names share a long prefix, names that begin with it are
// kept by what follows: such a name and the name that is only its end (which
// hash alike) stay apart, as do the prefix itself, names one byte short of
// it, and names whose end is long, from every thread and through growths.
// (Both hash what follows the prefix alike, so that without the tag's mark
// they would be one name.)
TEST(ConcurrentNameTable, NamesAfterASharedPrefixStayApart) {
  const std::string prefix = "https://example.org/item/";
  std::vector<std::string> samples;
  // Ends that differ from their first byte on, so that what they share is
  // the prefix and no more.
  for (char end = 'a'; end < 'q'; ++end) samples.push_back(prefix + end + "7");
  const std::vector<std::string_view> sampleViews(samples.begin(), samples.end());
  Names names;
  for (const std::string& base : nameSet(6000)) {
    names.push_back(base);
    names.push_back(prefix + base);
  }
  names.push_back(prefix + prefix);  // the prefix itself is nameSet's "" after it
  names.push_back(prefix.substr(0, prefix.size() - 1));
  names.push_back(prefix.substr(0, prefix.size() - 1) + "x");
  for (const unsigned threads : {1U, 3U}) {
    ConcurrentNameTable table(kSeed, threads, 16, 0, sampleViews);
    std::vector<std::vector<std::uint32_t>> ids(threads);
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < threads; ++w) {
      workers.emplace_back([&, w] {
        Names mine = names;
        std::shuffle(mine.begin(), mine.end(), std::mt19937_64(w + 1));
        const std::vector<std::uint32_t> got = internAll(table, w, mine);
        std::map<std::string, std::uint32_t> byName;
        for (std::size_t i = 0; i < mine.size(); ++i) byName[mine[i]] = got[i];
        for (const std::string& name : names) ids[w].push_back(byName[name]);
      });
    }
    for (std::thread& worker : workers) worker.join();
    for (unsigned w = 1; w < threads; ++w) EXPECT_EQ(ids[w], ids[0]) << "threads disagree";
    expectDistinctIds(ids[0], table);
    EXPECT_EQ(table.size(), names.size());
  }
}

// A thread that meets only names it knows takes no ids: blocks taken for
// nothing would spread the ids over a larger space, and every later stage
// has a slot per id.
TEST(ConcurrentNameTable, KnownNamesTakeNoIds) {
  for (const std::uint32_t limit : kNumberedLimits) {
    const Names names = nameSet(3000);
    ConcurrentNameTable table(kSeed, 4, 100000, limit, kNumberedSample);
    const std::vector<std::uint32_t> first = internAll(table, 0, names);
    const std::uint32_t space = table.idSpace();
    for (unsigned w = 1; w < 4; ++w) {
      EXPECT_EQ(internAll(table, w, names), first) << "numbered below " << limit;
    }
    EXPECT_EQ(table.idSpace(), space) << "numbered below " << limit;
  }
}

// Names adopted from an earlier table keep their ids, in whatever order they
// come and however often the table grows while it takes them; the names
// that workers add after them get new ids past the adopted ones.
// Numbered or not: with no sample, the first name adopted settles the prefix.
TEST(ConcurrentNameTable, AdoptedNamesKeepTheirIds) {
  for (const std::uint32_t limit : kNumberedLimits) {
    SCOPED_TRACE(testing::Message() << "numbered below " << limit);
    const std::vector<std::string> names = nameSet(12000);
    const std::size_t adopted = 5000;
    std::vector<std::uint32_t> order(adopted);
    for (std::uint32_t id = 0; id < adopted; ++id) order[id] = id;
    std::shuffle(order.begin(), order.end(), std::mt19937_64(3));
    // Sized for far fewer names, so that adoption itself grows the table.
    ConcurrentNameTable table(kSeed, 2, 16, limit);
    // A numbered name first, so that some of the rest are numbered too.
    std::swap(*std::find(order.begin(), order.end(), 15), order.front());
    for (const std::uint32_t id : order) table.adopt(names[id], id);
    table.adoptionDone(static_cast<std::uint32_t>(adopted));
    EXPECT_EQ(table.size(), adopted);

    std::vector<std::vector<std::uint32_t>> idsOf(2, std::vector<std::uint32_t>(names.size()));
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < 2; ++w) {
      workers.emplace_back([&, w] {
        // Each worker asks for every name, the two in opposite orders.
        std::string_view batch[ConcurrentNameTable::kBatchSize];
        for (std::size_t first = 0; first < names.size();
             first += ConcurrentNameTable::kBatchSize) {
          const std::size_t count = std::min(ConcurrentNameTable::kBatchSize, names.size() - first);
          for (std::size_t i = 0; i < count; ++i) {
            batch[i] = names[w == 0 ? first + i : names.size() - 1 - (first + i)];
          }
          std::uint32_t ids[ConcurrentNameTable::kBatchSize];
          table.internBatch(w, batch, count, ids);
          for (std::size_t i = 0; i < count; ++i) {
            idsOf[w][w == 0 ? first + i : names.size() - 1 - (first + i)] = ids[i];
          }
        }
      });
    }
    for (std::thread& worker : workers) worker.join();

    std::set<std::uint32_t> newIds;
    for (std::size_t n = 0; n < names.size(); ++n) {
      ASSERT_EQ(idsOf[0][n], idsOf[1][n]) << "workers disagree on name " << n;
      if (n < adopted) {
        EXPECT_EQ(idsOf[0][n], n) << "an adopted name changed its id";
      } else {
        EXPECT_GE(idsOf[0][n], adopted) << "a new name took an adopted id";
        EXPECT_TRUE(newIds.insert(idsOf[0][n]).second) << "two new names share an id";
      }
    }
    EXPECT_EQ(table.size(), names.size());
  }
}

// Told ahead how many names come, adoption takes them all without growing.
TEST(ConcurrentNameTable, AdoptionAheadLeavesRoomForTheAdopted) {
  const Names names = distinctNames(5000);
  ConcurrentNameTable table(kSeed, 2, 16);
  table.adoptionAhead(names.size());
  const std::size_t slots = table.slotCount();
  for (std::uint32_t id = 0; id < names.size(); ++id) table.adopt(names[id], id);
  table.adoptionDone(static_cast<std::uint32_t>(names.size()));
  EXPECT_EQ(table.slotCount(), slots);
  std::vector<std::uint32_t> adopted(names.size());
  std::iota(adopted.begin(), adopted.end(), 0U);
  EXPECT_EQ(internAll(table, 1, names), adopted);
}

}  // namespace

namespace {

// A new table holds the names it expects at 0.65 to 0.7 full, so that a fifth
// more fit without growing it; with none expected it starts small, though
// still too large for every thread's batch past the threshold to fill it.
TEST(ConcurrentNameTable, ExpectedNamesLeaveRoomForAFifthMore) {
  struct Case {
    unsigned workers;
    std::size_t expectedNames;
  };
  for (const Case c : {Case{4, 50000}, Case{15, 700000}}) {
    ConcurrentNameTable table(kSeed, c.workers, c.expectedNames);
    const std::size_t slots = table.slotCount();
    EXPECT_GE(static_cast<double>(c.expectedNames) / static_cast<double>(slots), 0.64) << slots;
    EXPECT_LE(static_cast<double>(c.expectedNames) / static_cast<double>(slots), 0.7) << slots;
    const std::size_t names = c.expectedNames + c.expectedNames / 5;
    const std::vector<std::uint32_t> ids = internAll(table, 0, distinctNames(names));
    EXPECT_EQ(table.size(), names);
    EXPECT_EQ(table.slotCount(), slots) << "a fifth more names than expected grew the table";
    expectDistinctIds(ids, table);
  }
  for (const unsigned workers : {1U, 2U, 15U, 64U}) {
    const ConcurrentNameTable table(kSeed, workers, 0);
    EXPECT_LE(table.slotCount() * sizeof(mstweight::NameSlot), std::size_t{64 << 10} * workers)
        << workers << " workers";
    // Past four fifths, a batch a thread must still leave slots empty.
    EXPECT_GT(table.slotCount() / 5, std::size_t{workers} * ConcurrentNameTable::kBatchSize)
        << workers << " workers";
  }
}

// One name at a time from one thread: the table grows on the name that takes
// it past four fifths full, by x2 while small and by x1.25 from 2^20 slots
// (to 0.64 full), from sizes that are not powers of two; every name keeps its
// id through the growths.
TEST(ConcurrentNameTable, GrowsWhenFourFifthsFull) {
  struct Case {
    std::size_t expectedNames;
    std::size_t growths;
    double factor;
  };
  for (const Case c : {Case{5000, 4, 2.0}, Case{700000, 3, 1.25}}) {
    ConcurrentNameTable table(kSeed, 1, c.expectedNames);
    std::size_t slots = table.slotCount();
    EXPECT_FALSE(isPowerOfTwo(slots)) << slots;
    Names names;
    std::vector<std::uint32_t> ids;
    for (std::size_t growths = 0; growths < c.growths;) {
      names.push_back(distinctName(names.size()));
      const std::string_view name = names.back();
      ids.push_back(0);
      table.internBatch(0, &name, 1, &ids.back());
      if (table.slotCount() == slots) continue;
      const std::size_t grown = table.slotCount();
      EXPECT_NEAR(static_cast<double>(table.size()), 0.8 * static_cast<double>(slots), 2.0)
          << "grew at " << table.size() << " names in " << slots << " slots";
      EXPECT_NEAR(static_cast<double>(grown) / static_cast<double>(slots), c.factor, 1e-5);
      if (c.factor < 2) {
        EXPECT_GE(static_cast<double>(table.size()) / static_cast<double>(grown), 0.64);
      }
      slots = grown;
      ++growths;
    }
    EXPECT_EQ(table.size(), names.size());
    EXPECT_EQ(internAll(table, 0, names), ids) << "a name changed its id as the table grew";
    expectDistinctIds(ids, table);
    EXPECT_LE(table.idSpace(), names.size() + ConcurrentNameTable::kIdBlock);
  }
}

// Told how much of the input has been read, a large table grows to hold at
// 0.78 full the names that the lookups still to come would add at the rate
// of the latest (here every lookup is a new name): by a quarter at least
// until four fifths are read, a sixteenth after, 8x at most; told nothing,
// by a quarter.
TEST(ConcurrentNameTable, GrowthFitsTheNamesStillToCome) {
  struct Case {
    double shareRead;
    double factor;  // of the growth
  };
  for (const Case c :
       {Case{0.0, 1.25}, Case{0.05, 8.0}, Case{0.2, 0.8 / 0.2 / 0.78}, Case{0.5, 0.8 / 0.5 / 0.78},
        Case{0.9, 0.8 / 0.9 / 0.78}, Case{0.99, 1.0625}}) {
    ConcurrentNameTable table(kSeed, 1, 700000);
    table.watchProgress([&c] { return c.shareRead; });
    const std::size_t slots = table.slotCount();
    Names names;
    std::vector<std::uint32_t> ids;
    while (table.slotCount() == slots) {
      names.push_back(distinctName(names.size()));
      const std::string_view name = names.back();
      ids.push_back(0);
      table.internBatch(0, &name, 1, &ids.back());
    }
    EXPECT_NEAR(static_cast<double>(table.slotCount()) / static_cast<double>(slots), c.factor, 1e-3)
        << "share read " << c.shareRead;
    EXPECT_EQ(internAll(table, 0, names), ids) << "a name changed its id as the table grew";
  }
}

// Many threads take a table through a doubling and then two growths by a
// quarter (the doublings of small tables are OneIdPerNameFromEveryThread's),
// each thread its own share of the names and an eighth of the next thread's,
// so that some names meet twice.
TEST(ConcurrentNameTable, OneIdPerNameThroughGrowthsOfEitherFactor) {
  const Names names = distinctNames(1300000);
  for (const unsigned threads : {1U, 2U, 4U, 7U}) {
    ConcurrentNameTable table(kSeed, threads, 420000);
    const std::size_t doubled = 2 * table.slotCount();
    ASSERT_LT(doubled * 4 / 5, names.size()) << "too few names to double the table";
    ASSERT_GE(doubled, std::size_t{1} << 20) << "the doubled table would double again";
    constexpr std::uint32_t kNone = 0xFFFFFFFFU;
    std::vector<std::vector<std::uint32_t>> idsOf(threads);
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < threads; ++w) {
      workers.emplace_back([&, w] {
        std::vector<std::size_t> share;
        for (std::size_t i = w; i < names.size(); i += threads) share.push_back(i);
        for (std::size_t i = (w + 1) % threads; i < names.size(); i += std::size_t{8} * threads) {
          share.push_back(i);
        }
        Names own;
        for (const std::size_t i : share) own.push_back(names[i]);
        const std::vector<std::uint32_t> ids = internAll(table, w, own);
        // By name: this thread's ids, kNone where it met none.
        idsOf[w].assign(names.size(), kNone);
        for (std::size_t k = 0; k < share.size(); ++k) idsOf[w][share[k]] = ids[k];
      });
    }
    for (std::thread& worker : workers) worker.join();

    const std::size_t onceMore = doubled + doubled / 4;
    EXPECT_EQ(table.slotCount(), onceMore + onceMore / 4) << threads << " threads";
    EXPECT_EQ(table.size(), names.size()) << threads << " threads";
    const std::vector<std::uint32_t> all = internAll(table, 0, names);
    for (unsigned w = 0; w < threads; ++w) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (idsOf[w][i] != kNone) {
          ASSERT_EQ(idsOf[w][i], all[i]) << "name " << i << ", thread " << w;
        }
      }
    }
    expectDistinctIds(all, table);
    EXPECT_LE(table.idSpace(), names.size() + std::size_t{threads} * ConcurrentNameTable::kIdBlock);
    EXPECT_EQ(table.size(), names.size()) << "looking names up again added some";
  }
}

// Names whose homes are the table's last slots, and names whose homes are
// its first, which the first ones' run then covers: each thread interns all
// of them, in its own order, before and after a growth.
TEST(ConcurrentNameTable, ProbeRunsWrapAroundTheTablesEnd) {
  for (const unsigned threads : {1U, 2U, 4U, 7U}) {
    ConcurrentNameTable table(kSeed, threads, 20000);
    const std::size_t slots = table.slotCount();
    ASSERT_FALSE(isPowerOfTwo(slots)) << slots;
    Names atEnd;
    Names atStart;
    for (std::size_t i = 0; atEnd.size() < 24 || atStart.size() < 8; ++i) {
      std::string name = distinctName(i, 'w');
      const std::size_t home = homeSlotOf(name, slots);
      if (home + 3 >= slots && atEnd.size() < 24) {
        atEnd.push_back(std::move(name));
      } else if (home < 2 && atStart.size() < 8) {
        atStart.push_back(std::move(name));
      }
    }
    Names names = atEnd;
    names.insert(names.end(), atStart.begin(), atStart.end());

    std::vector<std::vector<std::uint32_t>> idsOf(threads);
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < threads; ++w) {
      workers.emplace_back([&, w] {
        const std::size_t shift = std::size_t{5} * w % names.size();
        Names rotated = names;
        std::rotate(rotated.begin(), rotated.begin() + static_cast<std::ptrdiff_t>(shift),
                    rotated.end());
        const std::vector<std::uint32_t> ids = internAll(table, w, rotated);
        idsOf[w].resize(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
          idsOf[w][(i + shift) % names.size()] = ids[i];
      });
    }
    for (std::thread& worker : workers) worker.join();
    ASSERT_EQ(table.slotCount(), slots);
    EXPECT_EQ(table.size(), names.size()) << threads << " threads";
    for (unsigned w = 1; w < threads; ++w) EXPECT_EQ(idsOf[w], idsOf[0]) << "thread " << w;
    expectDistinctIds(idsOf[0], table);

    // Grown, the runs of the last slots' names wrap again: their homes are
    // still the last slots.
    internAll(table, 0, distinctNames(slots * 4 / 5, 'f'));
    ASSERT_NE(table.slotCount(), slots);
    EXPECT_EQ(internAll(table, threads - 1, names), idsOf[0]) << threads << " threads";
    EXPECT_EQ(table.size(), names.size() + slots * 4 / 5);
  }
}

}  // namespace
