// Reads around the page cache: the one file of the program that asks for
// them, with a fallback to plain reads wherever they are missing.
#include "app/uncached_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "parallel/cgroup_quota.hpp"

namespace mstweight {

namespace {

// Reads around the cache start, end and land on multiples of the device's
// logical block, at most 4096 bytes on the devices in use.
constexpr std::uint64_t kAlignment = 4096;

std::atomic<std::uint64_t> nextSerial{1};

// A thread's window of one file: the bytes from `start`, `length` of them.
struct Window {
  std::uint64_t serial = 0;
  std::uint64_t start = 0;
  std::size_t length = 0;
  char* bytes = nullptr;

  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() { std::free(bytes); }
};

Window& threadWindow() {
  thread_local Window window;
  return window;
}

std::ptrdiff_t readRetrying(int descriptor, char* into, std::size_t capacity,
                            std::uint64_t offset) {
  while (true) {
    const ssize_t got = ::pread(descriptor, into, capacity, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

UncachedFile::UncachedFile(int cachedDescriptor, int uncachedDescriptor)
    : cached_(cachedDescriptor), uncached_(uncachedDescriptor), serial_(nextSerial++) {}

UncachedFile::~UncachedFile() { ::close(uncached_); }

#if defined(__linux__) && defined(O_DIRECT)

std::unique_ptr<UncachedFile> UncachedFile::open(int descriptor) {
  // A second open file of the same file, so that the first keeps its
  // buffered reads.
  const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  const int uncached = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT);
  if (uncached < 0) return nullptr;
  return std::unique_ptr<UncachedFile>(new UncachedFile(descriptor, uncached));
}

bool outgrowsPageCache(std::uint64_t bytes) {
  std::FILE* meminfo = std::fopen("/proc/meminfo", "re");
  if (meminfo == nullptr) return false;
  unsigned long long availableKiB = 0;
  char line[256];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, meminfo) != nullptr) {
    found = std::sscanf(line, "MemAvailable: %llu kB", &availableKiB) == 1;
  }
  std::fclose(meminfo);
  if (!found) return false;
  std::uint64_t available = std::uint64_t{availableKiB} * 1024;
  // A cgroup's memory limit bounds its page cache too, however much the
  // system has.
  const std::uint64_t limit = cgroupMemoryLimit(CgroupFiles{});
  if (limit != 0) available = std::min(available, limit);
  return bytes / 2 * 3 > available;
}

#else

std::unique_ptr<UncachedFile> UncachedFile::open(int /*descriptor*/) { return nullptr; }

bool outgrowsPageCache(std::uint64_t /*bytes*/) { return false; }

#endif

std::ptrdiff_t UncachedFile::readAt(char* into, std::size_t capacity, std::uint64_t offset) {
  if (capacity == 0) return 0;
  if (refused_.load(std::memory_order_relaxed))
    return readRetrying(cached_, into, capacity, offset);
  Window& window = threadWindow();
  const bool inside =
      window.serial == serial_ && offset >= window.start && offset - window.start < window.length;
  if (!inside) {
    if (window.bytes == nullptr) {
      window.bytes = static_cast<char*>(std::aligned_alloc(kAlignment, kWindowBytes));
      if (window.bytes == nullptr) throw std::bad_alloc();
    }
    const std::uint64_t start = offset / kAlignment * kAlignment;
    const std::uint64_t wanted =
        capacity >= kLargeReadBytes
            ? kWindowBytes
            : std::min<std::uint64_t>(kWindowBytes, (offset - start + capacity + kAlignment - 1) /
                                                        kAlignment * kAlignment);
    window.serial = 0;
    const std::ptrdiff_t got =
        readRetrying(uncached_, window.bytes, static_cast<std::size_t>(wanted), start);
    // A file system may open files around the cache and still refuse such
    // reads; those go through the cache.
    if (got < 0 && errno != EINVAL) return -1;
    if (got < 0) refused_.store(true, std::memory_order_relaxed);
    // Past the end, or a read that came short before `offset`: the cache
    // tells which.
    if (got < 0 || offset - start >= static_cast<std::uint64_t>(got)) {
      return readRetrying(cached_, into, capacity, offset);
    }
    window.serial = serial_;
    window.start = start;
    window.length = static_cast<std::size_t>(got);
  }
  const std::size_t from = static_cast<std::size_t>(offset - window.start);
  const std::size_t n = std::min(capacity, window.length - from);
  std::memcpy(into, window.bytes + from, n);
  return static_cast<std::ptrdiff_t>(n);
}

}  // namespace mstweight
