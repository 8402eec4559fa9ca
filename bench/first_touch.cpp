// What fresh memory costs this machine: maps MIB MiB on 2 MiB boundaries
// (huge pages on request, or small ones), has THREADS threads write one
// byte a 4 KiB page of it, each its own stretch, and prints the time per
// MiB; then unmaps it, waits PAUSE seconds and does it again, ROUNDS times.
// A virtual machine that hands free memory back to its host (free page
// reporting) makes memory idle for about 2 s cost far more the next time
// it is touched than memory just freed; the first round, and every round
// after a pause of 2 s or more, shows that cost.
//
//   first_touch MIB THREADS huge|small PAUSE ROUNDS
#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

double touchOnce(std::size_t bytes, unsigned threads, bool huge) {
  void* mapped = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    std::perror("mmap");
    std::exit(1);
  }
  const auto start =
      (reinterpret_cast<std::uintptr_t>(mapped) + kHugePage - 1) / kHugePage * kHugePage;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a boundary inside the mapping
  char* memory = reinterpret_cast<char*>(start);
  ::madvise(memory, bytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  const auto began = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([=] {
      const std::size_t share = bytes / threads / kHugePage * kHugePage;
      const std::size_t from = t * share;
      const std::size_t to = t + 1 == threads ? bytes : from + share;
      for (std::size_t at = from; at < to; at += kPage) memory[at] = 1;
    });
  }
  for (std::thread& worker : workers) worker.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  ::munmap(mapped, bytes + kHugePage);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: first_touch MIB THREADS huge|small PAUSE ROUNDS\n");
    return 2;
  }
  const std::size_t mib = std::strtoull(argv[1], nullptr, 10);
  const auto threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  const bool huge = std::strcmp(argv[3], "huge") == 0;
  const double pause = std::strtod(argv[4], nullptr);
  const long rounds = std::strtol(argv[5], nullptr, 10);
  if (mib == 0 || threads == 0 || rounds <= 0) {
    std::fprintf(stderr, "first_touch: MIB, THREADS and ROUNDS must be positive\n");
    return 2;
  }
  for (long round = 0; round < rounds; ++round) {
    if (round != 0) std::this_thread::sleep_for(std::chrono::duration<double>(pause));
    const double seconds = touchOnce(mib << 20, threads, huge);
    std::printf("round %ld: %zu MiB on %u threads, %s pages: %.1f ms, %.3f ms a MiB\n", round + 1,
                mib, threads, huge ? "huge" : "small", seconds * 1e3,
                seconds * 1e3 / static_cast<double>(mib));
  }
  return 0;
}
