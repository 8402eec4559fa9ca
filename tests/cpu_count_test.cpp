// The cgroup CPU quota and memory limit, read from a tree that imitates
// /proc/self/cgroup ("cgroup" at the tree's top) and the /sys/fs/cgroup mount
// ("fs/").
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "parallel/cgroup_quota.hpp"

namespace {

namespace fs = std::filesystem;

using mstweight::CgroupFiles;

// Each file as its path below the tree's top and its contents.
using Tree = std::vector<std::pair<std::string, std::string>>;

// One row of a table: the files to plant and the limit they should give. The tables fill it by
// position, so the order of the fields matters.
struct QuotaCase {
  const char* label;
  Tree files;
  // The quota divided by the period, rounded up: 250000 / 100000 is 2.5 and gives 3. Even 5000 /
  // 100000 gives 1, so 0 stays free to mean no limit.
  unsigned expected;  // 0: no limit
};

// Holds one tree on disk at a time. Each plant() replaces the tree before it, so the paths it
// returned earlier then lead to the new files.
class CgroupQuota : public ::testing::Test {
 protected:
  // Runs after failed expectations too. Removing a directory that does not exist is no error, so a
  // test need not have planted anything.
  void TearDown() override { fs::remove_all(top_); }

  // A fresh tree holding `files` and nothing else.
  CgroupFiles plant(const Tree& files) {
    // One test plants many trees at the same place, so leftovers would leak into the next case:
    // the root cpu.max of 2 CPUs from "in the root cgroup" would turn the 4 expected by "not a
    // sibling's" into 2.
    fs::remove_all(top_);
    // Makes the top as well, so that "cgroup" can be written there, and leaves an empty mount when
    // a case has no files.
    fs::create_directories(top_ / "fs");
    for (const auto& [path, contents] : files) {
      const fs::path file = top_ / path;
      // Builds the whole chain of cgroup directories, such as fs/a/b/c. For "cgroup" the parent is
      // the top itself, which already exists, and nothing happens.
      fs::create_directories(file.parent_path());
      // Binary keeps the newlines as the case gives them. The stream closes at the end of each
      // round, so the contents are on disk before the limit is read.
      std::ofstream out(file, std::ios::binary);
      // Also catches a file that did not open. Writing an empty string succeeds, so cases with
      // empty files pass here. ADD_FAILURE lets the function go on and return its value, which the
      // fatal assertions cannot do outside a void function.
      if (!(out << contents)) ADD_FAILURE() << "cannot write " << file;
    }
    // The membership file comes first, then the mount; both are strings, so their order is what
    // tells them apart.
    return {(top_ / "cgroup").string(), (top_ / "fs").string()};
  }

  // Uses EXPECT_EQ so that a wrong case does not hide the ones after it; the label tells which one
  // failed.
  void expectLimits(const std::vector<QuotaCase>& cases) {
    for (const QuotaCase& c : cases) {
      EXPECT_EQ(mstweight::cgroupCpuLimit(plant(c.files)), c.expected) << c.label;
    }
  }

 private:
  // The process id keeps test processes running side by side out of each other's trees. Tests
  // within one process share the path and must run one after another.
  const fs::path top_ =
      fs::temp_directory_path() / ("mstweight-cgroup-" + std::to_string(getpid()));
};

// The result is the smallest limit on the way from the process's cgroup up to the root: 6 CPUs
// inside and 2 outside give 2. A level with "max" or no cpu.max is passed over, so /a/b/c still
// gets the 4 CPUs of /a.
TEST_F(CgroupQuota, V2TheTightestCpuMaxUpToTheRoot) {
  expectLimits({
      {"2.5 CPUs round up", {{"cgroup", "0::/app\n"}, {"fs/app/cpu.max", "250000 100000\n"}}, 3},
      {"whole CPUs", {{"cgroup", "0::/app\n"}, {"fs/app/cpu.max", "200000 100000\n"}}, 2},
      {"under one CPU is one", {{"cgroup", "0::/app\n"}, {"fs/app/cpu.max", "5000 100000\n"}}, 1},
      {"another period", {{"cgroup", "0::/app\n"}, {"fs/app/cpu.max", "150000 50000\n"}}, 3},
      {"max is no limit", {{"cgroup", "0::/app\n"}, {"fs/app/cpu.max", "max 100000\n"}}, 0},
      {"no cpu.max anywhere", {{"cgroup", "0::/app\n"}}, 0},
      {"the parent tighter",
       {{"cgroup", "0::/outer/inner\n"},
        {"fs/outer/cpu.max", "200000 100000\n"},
        {"fs/outer/inner/cpu.max", "600000 100000\n"}},
       2},
      {"the child tighter",
       {{"cgroup", "0::/outer/inner\n"},
        {"fs/outer/cpu.max", "600000 100000\n"},
        {"fs/outer/inner/cpu.max", "300000 100000\n"}},
       3},
      {"a grandparent's limit above max",
       {{"cgroup", "0::/a/b/c\n"},
        {"fs/a/cpu.max", "400000 100000\n"},
        {"fs/a/b/c/cpu.max", "max 100000\n"}},
       4},
      {"the root's", {{"cgroup", "0::/a/b\n"}, {"fs/cpu.max", "300000 100000\n"}}, 3},
      {"in the root cgroup", {{"cgroup", "0::/\n"}, {"fs/cpu.max", "200000 100000\n"}}, 2},
      {"not a sibling's",
       {{"cgroup", "0::/a/b\n"},
        {"fs/a/c/cpu.max", "100000 100000\n"},
        {"fs/a/b/cpu.max", "400000 100000\n"}},
       4},
      {"the v2 line among v1 lines, last without a newline",
       {{"cgroup", "12:cpu,cpuacct:/\n1:name=systemd:/x\n0::/app"},
        {"fs/app/cpu.max", "200000 100000\n"}},
       2},
      {"before v1",
       {{"cgroup", "4:cpu:/job\n0::/job\n"},
        {"fs/job/cpu.max", "200000 100000\n"},
        {"fs/cpu/job/cpu.cfs_quota_us", "500000\n"},
        {"fs/cpu/job/cpu.cfs_period_us", "100000\n"}},
       2},
  });
}

// The controller must match as a whole name in the comma-separated list, so "cpuset" does not
// count as "cpu". If the cgroup's own path is not under the mount, the files at the controller's
// root are used: 400000 / 100000 gives 4. A v2 "max" leaves the v1 quota in force, here 5.
TEST_F(CgroupQuota, V1TheCpuControllersQuota) {
  expectLimits({
      {"at cpu,cpuacct/",
       {{"cgroup", "4:cpu,cpuacct:/docker/abc\n"},
        {"fs/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "150000\n"},
        {"fs/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
       2},
      {"at cpu/, controllers in another order",
       {{"cgroup", "3:cpuacct,cpu:/job\n"},
        {"fs/cpu/job/cpu.cfs_quota_us", "250000\n"},
        {"fs/cpu/job/cpu.cfs_period_us", "100000\n"}},
       3},
      {"the cgroup mounted as the root, as in a container",
       {{"cgroup", "4:cpu,cpuacct:/docker/abc\n"},
        {"fs/cpu,cpuacct/cpu.cfs_quota_us", "400000\n"},
        {"fs/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
       4},
      {"-1 is no quota",
       {{"cgroup", "4:cpu,cpuacct:/job\n"},
        {"fs/cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
        {"fs/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
       0},
      {"the cpu line, not the cpuset line",
       {{"cgroup", "5:cpuset:/other\n4:cpu,cpuacct:/job\n"},
        {"fs/cpu/other/cpu.cfs_quota_us", "100000\n"},
        {"fs/cpu/other/cpu.cfs_period_us", "100000\n"},
        {"fs/cpu/job/cpu.cfs_quota_us", "300000\n"},
        {"fs/cpu/job/cpu.cfs_period_us", "100000\n"}},
       3},
      {"cpuset alone is not cpu",
       {{"cgroup", "5:cpuset:/job\n"},
        {"fs/cpu/job/cpu.cfs_quota_us", "200000\n"},
        {"fs/cpu/job/cpu.cfs_period_us", "100000\n"}},
       0},
      {"when v2 says max",
       {{"cgroup", "4:cpu:/job\n0::/job\n"},
        {"fs/job/cpu.max", "max 100000\n"},
        {"fs/cpu/job/cpu.cfs_quota_us", "500000\n"},
        {"fs/cpu/job/cpu.cfs_period_us", "100000\n"}},
       5},
  });
}

// One cgroup v2 with this cpu.max, and one v1 cgroup with these quota files.
Tree v2(const char* cpuMax) { return Tree{{"cgroup", "0::/app\n"}, {"fs/app/cpu.max", cpuMax}}; }
// An empty argument makes an empty file, not a missing one, so the case without a period file
// spells out its tree.
Tree v1(const char* quota, const char* period) {
  return Tree{{"cgroup", "4:cpu:/job\n"},
              {"fs/cpu/job/cpu.cfs_quota_us", quota},
              {"fs/cpu/job/cpu.cfs_period_us", period}};
}

// A bad file counts as if it set nothing, and the search goes on: garbage in /a/b still leaves the
// 2 CPUs of /a. The root cpu.max of 1 CPU in the membership cases would show up as 1 if it were
// read without a valid v2 line.
TEST_F(CgroupQuota, MissingOrMalformedFilesAreNoLimit) {
  expectLimits({
      {"no files", {}, 0},
      {"no membership file, though the root has cpu.max", {{"fs/cpu.max", "100000 100000\n"}}, 0},
      {"an empty membership file", {{"cgroup", ""}, {"fs/cpu.max", "100000 100000\n"}}, 0},
      {"membership lines without colons",
       {{"cgroup", "garbage\n0:/app\n"}, {"fs/app/cpu.max", "100000 100000\n"}},
       0},
      {"an empty cpu.max", v2(""), 0},
      {"cpu.max without a period", v2("250000\n"), 0},
      {"cpu.max with a zero period", v2("250000 0\n"), 0},
      {"cpu.max with a negative period", v2("250000 -100000\n"), 0},
      {"cpu.max with a negative quota", v2("-250000 100000\n"), 0},
      {"cpu.max not numbers", v2("lots of CPUs\n"), 0},
      {"cpu.max with a word for quota", v2("many 100000\n"), 0},
      {"a malformed cpu.max under a parent's limit",
       {{"cgroup", "0::/a/b\n"},
        {"fs/a/b/cpu.max", "garbage\n"},
        {"fs/a/cpu.max", "200000 100000\n"}},
       2},
      {"an empty v1 quota", v1("", "100000\n"), 0},
      {"a v1 quota not a number", v1("lots\n", "100000\n"), 0},
      {"a v1 quota without a period file",
       {{"cgroup", "4:cpu:/job\n"}, {"fs/cpu/job/cpu.cfs_quota_us", "200000\n"}},
       0},
      {"a zero v1 period", v1("200000\n", "0\n"), 0},
  });
}

// A quota too large to count in CPUs is as many as can be counted: never a
// tight limit from a wrapped sum or a truncated count.
TEST_F(CgroupQuota, QuotasPastWhatCanBeCountedAreNoTightLimit) {
  // 4294967297000 / 1000 is 2^32 + 1, which cut to 32 bits would be 1 CPU. Adding period - 1 to
  // 9223372036854775807 to round up would overflow a signed 64-bit sum. Past 64 bits the two
  // versions differ: v2 gives this maximum, v1 gives 0.
  constexpr unsigned kAll = std::numeric_limits<unsigned>::max();
  expectLimits({
      {"a cpu.max quota near the 64-bit top", v2("9223372036854775807 100000\n"), kAll},
      {"a cpu.max quota past 64 bits", v2("99999999999999999999 100000\n"), kAll},
      {"a cpu.max quota of 2^32 + 1 CPUs", v2("4294967297000 1000\n"), kAll},
      {"a v1 quota near the 64-bit top", v1("9223372036854775807\n", "100000\n"), kAll},
      {"a v1 quota of 2^32 + 1 CPUs", v1("4294967297000\n", "1000\n"), kAll},
      {"a v1 quota past 64 bits, unreadable", v1("99999999999999999999\n", "100000\n"), 0},
  });
}

// Follows the same path rules as the CPU limit, with v2 taken before v1, but the number of bytes
// comes back as it stands in the file.
TEST_F(CgroupQuota, TheTightestMemoryLimit) {
  struct MemoryCase {
    const char* label;
    Tree files;
    // Needs 64 bits: 8589934592 is 2^33, which cut to 32 bits would be 0 and pass for no limit.
    std::uint64_t expected;  // 0: no limit
  };
  const std::vector<MemoryCase> cases = {
      {"v2", {{"cgroup", "0::/app\n"}, {"fs/app/memory.max", "8589934592\n"}}, 8589934592},
      {"v2 max is no limit", {{"cgroup", "0::/app\n"}, {"fs/app/memory.max", "max\n"}}, 0},
      {"v2, tighter above",
       {{"cgroup", "0::/outer/inner\n"},
        {"fs/outer/inner/memory.max", "4000000000\n"},
        {"fs/outer/memory.max", "3000000000\n"}},
       3000000000},
      {"v2, tighter below",
       {{"cgroup", "0::/outer/inner\n"},
        {"fs/outer/inner/memory.max", "2000000000\n"},
        {"fs/outer/memory.max", "max\n"}},
       2000000000},
      {"v1",
       {{"cgroup", "9:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n"},
        {"fs/memory/docker/abc/memory.limit_in_bytes", "1073741824\n"}},
       1073741824},
      {"v1 mounted as the root, as in a container",
       {{"cgroup", "9:memory:/docker/abc\n"}, {"fs/memory/memory.limit_in_bytes", "536870912\n"}},
       536870912},
      {"v1, not the cpu controller's",
       {{"cgroup", "4:cpu,cpuacct:/job\n"}, {"fs/cpu/job/memory.limit_in_bytes", "1000\n"}},
       0},
      {"v2 before v1",
       {{"cgroup", "9:memory:/job\n0::/job\n"},
        {"fs/job/memory.max", "7000000000\n"},
        {"fs/memory/job/memory.limit_in_bytes", "1000\n"}},
       7000000000},
      {"none", {{"cgroup", "0::/app\n"}}, 0},
      {"unreadable", {{"cgroup", "0::/app\n"}, {"fs/app/memory.max", "\n"}}, 0},
  };
  // A loop of its own, since expectLimits() checks only the CPU limit and compares unsigned
  // values.
  for (const MemoryCase& c : cases) {
    EXPECT_EQ(mstweight::cgroupMemoryLimit(plant(c.files)), c.expected) << c.label;
  }
}

}  // namespace
