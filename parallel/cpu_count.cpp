#include "parallel/cpu_count.hpp"

#if defined(__linux__)
#include <sched.h>
#endif
#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace mstweight {

namespace {

#if defined(__linux__)

unsigned affinityCpus() {
  // A mask large enough for any machine this will meet; CPU_ALLOC grows it.
  for (int cpus = 1024; cpus <= (1 << 16); cpus *= 4) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return 0;
    const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
    const bool ok = sched_getaffinity(0, bytes, set) == 0;
    const int count = ok ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (ok) return static_cast<unsigned>(count);
  }
  return 0;
}

// The CPUs a quota of `quota` per `period` microseconds amounts to, rounded
// up; 0 for no quota.
unsigned quotaCpus(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  return static_cast<unsigned>(std::max(1LL, (quota + period - 1) / period));
}

// The cgroup this process belongs to, under cgroup v2 ("0::/path"), or "".
std::string cgroupV2Path() {
  std::ifstream membership("/proc/self/cgroup");
  std::string line;
  while (std::getline(membership, line)) {
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  }
  return {};
}

// The tightest cpu.max quota from this process's cgroup up to the root.
unsigned cgroupV2Cpus() {
  std::string path = cgroupV2Path();
  if (path.empty()) return 0;
  unsigned tightest = 0;
  while (true) {
    std::ifstream limit(std::string("/sys/fs/cgroup").append(path).append("/cpu.max"));
    std::string quota;
    long long period = 0;
    if (limit >> quota >> period && quota != "max") {
      const unsigned cpus = quotaCpus(std::atoll(quota.c_str()), period);
      if (cpus != 0 && (tightest == 0 || cpus < tightest)) tightest = cpus;
    }
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.rfind('/');
    path = slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
  }
  return tightest;
}

// The path of this process's cgroup v1 cpu controller ("N:cpu,cpuacct:/path").
std::string cgroupV1Path() {
  std::ifstream membership("/proc/self/cgroup");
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

unsigned cgroupV1Cpus() {
  const std::string path = cgroupV1Path();
  for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
    // Inside a container the cgroup is often mounted as its root.
    for (const std::string& dir : {std::string(mount).append(path), std::string(mount)}) {
      std::ifstream quotaFile(std::string(dir).append("/cpu.cfs_quota_us"));
      std::ifstream periodFile(std::string(dir).append("/cpu.cfs_period_us"));
      long long quota = 0;
      long long period = 0;
      if (quotaFile >> quota && periodFile >> period) return quotaCpus(quota, period);
    }
  }
  return 0;
}

#endif

}  // namespace

unsigned usableCpus() {
  unsigned cpus = 0;
#if defined(__linux__)
  cpus = affinityCpus();
  unsigned quota = cgroupV2Cpus();
  if (quota == 0) quota = cgroupV1Cpus();
  if (quota != 0 && (cpus == 0 || quota < cpus)) cpus = quota;
#endif
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  return std::max(1U, cpus);
}

unsigned usableWorkers() {
  unsigned workers = usableCpus();
#if defined(RLIMIT_AS)
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const unsigned long long room = limit.rlim_cur / kAddressSpacePerWorker;
    if (room < workers) workers = room == 0 ? 1 : static_cast<unsigned>(room);
  }
#endif
  return workers;
}

}  // namespace mstweight
