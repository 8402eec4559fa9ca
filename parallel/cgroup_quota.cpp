// The cgroup CPU quota, read from the cgroup files (v2, else v1).
#include "parallel/cgroup_quota.hpp"

#include <algorithm>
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

// The tightest cpu.max quota from the process's cgroup up to the root.
unsigned cgroupV2Cpus(const CgroupFiles& files) {
  std::string path = cgroupV2Path(files);
  if (path.empty()) return 0;
  unsigned tightest = 0;
  while (true) {
    std::ifstream limit(std::string(files.root).append(path).append("/cpu.max"));
    std::string quota;
    long long period = 0;
    if (limit >> quota >> period && quota != "max") {
      // strtoll, not atoll: out of range it gives the limit, not undefined behaviour.
      const unsigned cpus = quotaCpus(std::strtoll(quota.c_str(), nullptr, 10), period);
      if (cpus != 0 && (tightest == 0 || cpus < tightest)) tightest = cpus;
    }
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.rfind('/');
    path = slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
  }
  return tightest;
}

// The path of the process's cgroup v1 cpu controller ("N:cpu,cpuacct:/path").
std::string cgroupV1Path(const CgroupFiles& files) {
  std::ifstream membership(files.membership);
  std::string line;
  while (std::getline(membership, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    // Built by append: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
    std::string controllers(1, ',');
    controllers.append(line, first + 1, second - first - 1).push_back(',');
    if (controllers.find(",cpu,") != std::string::npos) return line.substr(second + 1);
  }
  return {};
}

unsigned cgroupV1Cpus(const CgroupFiles& files) {
  const std::string path = cgroupV1Path(files);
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

}  // namespace

unsigned cgroupCpuLimit(const CgroupFiles& files) {
  const unsigned v2 = cgroupV2Cpus(files);
  return v2 != 0 ? v2 : cgroupV1Cpus(files);
}

}  // namespace mstweight
