// The cgroup CPU quota and memory limit, read from the cgroup files (v2,
// else v1).
#include "parallel/cgroup_quota.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <string>

namespace mstweight {

namespace {

// The CPUs a quota of `quota` per `period` microseconds amounts to, rounded
// up, and no more than an unsigned counts; 0 for no quota. Rounded without
// quota + period - 1, which could wrap for a quota near the top.
unsigned quotaCpus(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  const long long cpus = quota / period + (quota % period != 0 ? 1 : 0);
  return static_cast<unsigned>(std::min<long long>(cpus, std::numeric_limits<unsigned>::max()));
}

// The process's cgroup under cgroup v2 ("0::/path"), or "".
std::string cgroupV2Path(const CgroupFiles& files) {
  std::ifstream membership(files.membership);
  std::string line;
  while (std::getline(membership, line)) {
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  }
  return {};
}

// The least nonzero value that `limitIn(file)` reads from the file `name` of
// the process's cgroup v2 and of each cgroup above it up to the root; 0 for
// none.
template <class Limit, class LimitIn>
Limit tightestV2(const CgroupFiles& files, const char* name, LimitIn limitIn) {
  std::string path = cgroupV2Path(files);
  if (path.empty()) return 0;
  Limit tightest = 0;
  while (true) {
    std::ifstream file(std::string(files.root).append(path).append("/").append(name));
    const Limit limit = limitIn(file);
    if (limit != 0 && (tightest == 0 || limit < tightest)) tightest = limit;
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.rfind('/');
    path = slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
  }
  return tightest;
}

// The tightest cpu.max quota from the process's cgroup up to the root.
unsigned cgroupV2Cpus(const CgroupFiles& files) {
  return tightestV2<unsigned>(files, "cpu.max", [](std::ifstream& limit) -> unsigned {
    std::string quota;
    long long period = 0;
    if (!(limit >> quota >> period) || quota == "max") return 0;
    // strtoll, not atoll: out of range it gives the limit, not undefined behaviour.
    return quotaCpus(std::strtoll(quota.c_str(), nullptr, 10), period);
  });
}

// A limit in bytes as the files write it ("max" or a count), 0 for none.
std::uint64_t bytesIn(std::ifstream& limit) {
  std::string bytes;
  if (!(limit >> bytes) || bytes == "max") return 0;
  return std::strtoull(bytes.c_str(), nullptr, 10);
}

// The path of the process's cgroup v1 `controller` ("N:cpu,cpuacct:/path"
// for "cpu").
std::string cgroupV1Path(const CgroupFiles& files, const std::string& controller) {
  std::ifstream membership(files.membership);
  std::string line;
  while (std::getline(membership, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    // Built by append: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
    std::string controllers(1, ',');
    controllers.append(line, first + 1, second - first - 1).push_back(',');
    if (controllers.find(std::string(1, ',').append(controller).append(",")) != std::string::npos) {
      return line.substr(second + 1);
    }
  }
  return {};
}

unsigned cgroupV1Cpus(const CgroupFiles& files) {
  const std::string path = cgroupV1Path(files, "cpu");
  for (const char* mount : {"/cpu", "/cpu,cpuacct"}) {
    const std::string mountDir = std::string(files.root).append(mount);
    // Inside a container the cgroup is often mounted as its root.
    for (const std::string& dir : {std::string(mountDir).append(path), mountDir}) {
      std::ifstream quotaFile(std::string(dir).append("/cpu.cfs_quota_us"));
      std::ifstream periodFile(std::string(dir).append("/cpu.cfs_period_us"));
      long long quota = 0;
      long long period = 0;
      if (quotaFile >> quota && periodFile >> period) return quotaCpus(quota, period);
    }
  }
  return 0;
}

std::uint64_t cgroupV1MemoryBytes(const CgroupFiles& files) {
  const std::string mountDir = std::string(files.root).append("/memory");
  const std::string path = cgroupV1Path(files, "memory");
  // Inside a container the cgroup is often mounted as its root.
  for (const std::string& dir : {std::string(mountDir).append(path), mountDir}) {
    std::ifstream limit(std::string(dir).append("/memory.limit_in_bytes"));
    if (limit.is_open()) return bytesIn(limit);
  }
  return 0;
}

}  // namespace

unsigned cgroupCpuLimit(const CgroupFiles& files) {
  const unsigned v2 = cgroupV2Cpus(files);
  return v2 != 0 ? v2 : cgroupV1Cpus(files);
}

std::uint64_t cgroupMemoryLimit(const CgroupFiles& files) {
  const std::uint64_t v2 = tightestV2<std::uint64_t>(files, "memory.max", bytesIn);
  return v2 != 0 ? v2 : cgroupV1MemoryBytes(files);
}

}  // namespace mstweight
