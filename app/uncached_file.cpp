// Reads around the page cache: the one file of the program that asks for
// them, with a fallback to plain reads wherever they are missing.
#include "app/uncached_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "parallel/cgroup_quota.hpp"

namespace mstweight {

namespace {

// Reads around the cache start, end and land on multiples of the device's
// logical block, at most 4096 bytes on the devices in use.
constexpr std::uint64_t kAlignment = 4096;

std::atomic<std::uint64_t> nextSerial{1};

std::ptrdiff_t readRetrying(int descriptor, char* into, std::size_t capacity,
                            std::uint64_t offset) {
  while (true) {
    const ssize_t got = ::pread(descriptor, into, capacity, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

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

  // False where no buffer could be had.
  bool allocated() {
    if (bytes == nullptr) {
      bytes = static_cast<char*>(std::aligned_alloc(kAlignment, UncachedFile::kWindowBytes));
    }
    return bytes != nullptr;
  }
};

// One read at a time on a thread of its own, started lazily and stopped with
// this reader.
class AheadReader {
 public:
  struct Read {
    std::shared_ptr<const int> descriptor;
    char* into = nullptr;
    std::size_t length = 0;
    std::uint64_t offset = 0;
  };

  AheadReader() = default;
  AheadReader(const AheadReader&) = delete;
  AheadReader& operator=(const AheadReader&) = delete;
  ~AheadReader() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Starts `read`; false where the thread cannot start (the caller then
  // reads for itself). Not while a read is under way.
  bool start(Read read) {
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      read_ = std::move(read);
      started_ = true;
      done_ = false;
    }
    changed_.notify_all();
    return true;
  }

  // Waits for the read started last: the bytes it read, or -1.
  std::ptrdiff_t finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
    return got_;
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return started_ || quit_; });
      if (!started_) return;
      started_ = false;
      Read read = std::move(read_);
      lock.unlock();
      const std::ptrdiff_t got =
          readRetrying(*read.descriptor, read.into, read.length, read.offset);
      read.descriptor.reset();  // the file may close
      lock.lock();
      got_ = got;
      done_ = true;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Read read_;
  bool started_ = false;
  bool done_ = false;
  bool quit_ = false;
  std::ptrdiff_t got_ = 0;
  std::thread thread_;
};

// What a thread reads from: its window, the next one read ahead, and how far
// it said it reads on.
struct ThreadReads {
  Window current;
  Window ahead;
  bool aheadUnderWay = false;
  std::uint64_t throughSerial = 0;
  std::uint64_t throughEnd = 0;
  AheadReader reader;  // last, so that its read ends before the buffers go
};

ThreadReads& threadReads() {
  thread_local ThreadReads reads;
  return reads;
}

// Makes the window read ahead the current one where it holds `offset` of
// the file `serial`; false otherwise. Either way no read is left under way.
bool takeAhead(ThreadReads& reads, std::uint64_t serial, std::uint64_t offset) {
  if (!reads.aheadUnderWay) return false;
  reads.aheadUnderWay = false;
  const std::ptrdiff_t got = reads.reader.finish();
  Window& ahead = reads.ahead;
  if (got <= 0 || ahead.serial != serial || offset < ahead.start ||
      offset - ahead.start >= static_cast<std::uint64_t>(got)) {
    return false;
  }
  std::swap(reads.current.bytes, ahead.bytes);
  reads.current.serial = serial;
  reads.current.start = ahead.start;
  reads.current.length = static_cast<std::size_t>(got);
  return true;
}

}  // namespace

UncachedFile::UncachedFile(int cachedDescriptor, int uncachedDescriptor)
    : cached_(cachedDescriptor),
      uncached_(new int(uncachedDescriptor),
                [](const int* descriptor) {
                  ::close(*descriptor);
                  delete descriptor;
                }),
      serial_(nextSerial++) {}

UncachedFile::~UncachedFile() = default;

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
  ThreadReads& reads = threadReads();
  Window& window = reads.current;
  const bool inside =
      window.serial == serial_ && offset >= window.start && offset - window.start < window.length;
  if (!inside && !takeAhead(reads, serial_, offset)) {
    if (!window.allocated()) throw std::bad_alloc();
    const std::uint64_t start = offset / kAlignment * kAlignment;
    const std::uint64_t wanted =
        capacity >= kLargeReadBytes
            ? kWindowBytes
            : std::min<std::uint64_t>(kWindowBytes, (offset - start + capacity + kAlignment - 1) /
                                                        kAlignment * kAlignment);
    window.serial = 0;
    const std::ptrdiff_t got =
        readRetrying(*uncached_, window.bytes, static_cast<std::size_t>(wanted), start);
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
  if (!inside && capacity >= kLargeReadBytes) readAhead();
  const std::size_t from = static_cast<std::size_t>(offset - window.start);
  const std::size_t n = std::min(capacity, window.length - from);
  std::memcpy(into, window.bytes + from, n);
  return static_cast<std::ptrdiff_t>(n);
}

void UncachedFile::expectReadsThrough(std::uint64_t /*from*/, std::uint64_t end) {
  ThreadReads& reads = threadReads();
  reads.throughSerial = serial_;
  reads.throughEnd = end;
}

// Starts reading the window after the current one, up to where the thread
// said it reads, unless the current one ends the file.
void UncachedFile::readAhead() {
  ThreadReads& reads = threadReads();
  const Window& window = reads.current;
  const std::uint64_t next = window.start + window.length;
  if (window.length != kWindowBytes || reads.throughSerial != serial_ || next >= reads.throughEnd) {
    return;
  }
  if (!reads.ahead.allocated()) return;
  const std::uint64_t left = reads.throughEnd - next;
  const std::size_t length =
      left >= kWindowBytes
          ? kWindowBytes
          : static_cast<std::size_t>((left + kAlignment - 1) / kAlignment * kAlignment);
  if (!reads.reader.start({uncached_, reads.ahead.bytes, length, next})) return;
  reads.ahead.serial = serial_;
  reads.ahead.start = next;
  reads.aheadUnderWay = true;
}

}  // namespace mstweight
