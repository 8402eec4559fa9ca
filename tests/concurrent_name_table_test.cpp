// The shared name table from several threads at once: every thread sees one
// id per name, distinct names get distinct ids, and growing the table under
// way loses or duplicates nothing.
#include "graph/names/concurrent_name_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using mstweight::ConcurrentNameTable;

constexpr mstweight::NameHashSeed kSeed{0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL};

// Short, medium and long names, the empty one, and names that differ only
// after a NUL byte or in their last byte.
std::vector<std::string> nameSet(std::size_t count) {
  std::vector<std::string> names;
  names.emplace_back();
  names.emplace_back(std::string("a\0b", 3));
  names.emplace_back(std::string("a\0c", 3));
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

TEST(ConcurrentNameTable, OneIdPerNameFromEveryThread) {
  for (const unsigned threads : {1U, 2U, 4U, 7U}) {
    const std::vector<std::string> names = nameSet(30000);
    // Sized for far fewer names, so that it grows several times under way.
    ConcurrentNameTable table(kSeed, threads, 16);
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
    EXPECT_LE(table.idSpace(), all.size() + threads * ConcurrentNameTable::kIdBlock);
    // Sized for few names, the table hands out ids in its smallest blocks.
    EXPECT_LE(table.idSpace(), all.size() + threads * 64) << threads << " threads";
  }
}

// Names adopted from an earlier table keep their ids, in whatever order they
// come and however often the table grows while it takes them; the names
// that workers add after them get new ids past the adopted ones.
TEST(ConcurrentNameTable, AdoptedNamesKeepTheirIds) {
  const std::vector<std::string> names = nameSet(12000);
  const std::size_t adopted = 5000;
  std::vector<std::uint32_t> order(adopted);
  for (std::uint32_t id = 0; id < adopted; ++id) order[id] = id;
  std::shuffle(order.begin(), order.end(), std::mt19937_64(3));
  // Sized for far fewer names, so that adoption itself grows the table.
  ConcurrentNameTable table(kSeed, 2, 16);
  for (const std::uint32_t id : order) table.adopt(names[id], id);
  table.adoptionDone(static_cast<std::uint32_t>(adopted));
  EXPECT_EQ(table.size(), adopted);

  std::vector<std::vector<std::uint32_t>> idsOf(2, std::vector<std::uint32_t>(names.size()));
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < 2; ++w) {
    workers.emplace_back([&, w] {
      // Each worker asks for every name, the two in opposite orders.
      std::string_view batch[ConcurrentNameTable::kBatchSize];
      for (std::size_t first = 0; first < names.size(); first += ConcurrentNameTable::kBatchSize) {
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

}  // namespace
