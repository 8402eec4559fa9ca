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

  [[nodiscard]] bool holds(std::uint64_t file, std::uint64_t offset) const {
    return serial == file && offset >= start && offset - start < length;
  }
  // False where no buffer of `capacity` could be had.
  bool allocated(std::size_t capacity) {
    if (bytes == nullptr) bytes = static_cast<char*>(std::aligned_alloc(kAlignment, capacity));
    return bytes != nullptr;
  }
};

// A small read reads the blocks it covers into a buffer of its own, so that
// a piece's search for its end leaves the window read ahead for its start.
constexpr std::size_t kSmallWindowBytes = UncachedFile::kLargeReadBytes + kAlignment;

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

// What a thread reads from: the window of its last large read, that of its
// last small one, the window read ahead, and where it said it reads on.
struct ThreadReads {
  Window current;
  Window small;
  Window ahead;  // while a read is under way into it, its length is that asked for
  bool aheadUnderWay = false;
  std::uint64_t throughSerial = 0;
  std::uint64_t throughEnd = 0;
  std::uint64_t then = PositionalSource::kUnknown;
  AheadReader reader;  // last, so that its read ends before the buffers go
};

ThreadReads& threadReads() {
  thread_local ThreadReads reads;
  return reads;
}

// Where the window under way was asked to hold `offset` of the file
// `serial`: waits for it and makes it the current one, if it holds it.
bool takeAhead(ThreadReads& reads, std::uint64_t serial, std::uint64_t offset) {
  Window& ahead = reads.ahead;
  if (!reads.aheadUnderWay || !ahead.holds(serial, offset)) return false;
  reads.aheadUnderWay = false;
  const std::ptrdiff_t got = reads.reader.finish();
  if (got <= 0 || offset - ahead.start >= static_cast<std::uint64_t>(got)) return false;
  std::swap(reads.current.bytes, ahead.bytes);
  reads.current.serial = serial;
  reads.current.start = ahead.start;
  reads.current.length = static_cast<std::size_t>(got);
  return true;
}

// After a read served from `served`: starts reading the window after it, up
// to where the thread said it reads, or once a read reaches there, the first
// window of where it said it reads next; nothing where that is under way.
// A small read's blocks inside the range tell nothing of where the next
// window starts. A window asked for past the end of the file reads nothing.
void readAhead(ThreadReads& reads, const Window& served, std::uint64_t serial,
               const std::shared_ptr<const int>& descriptor) {
  if (served.serial != serial || reads.throughSerial != serial) return;
  std::uint64_t start = served.start + served.length;
  std::size_t length = UncachedFile::kWindowBytes;
  if (start < reads.throughEnd) {
    if (&served != &reads.current) return;
    const std::uint64_t left = reads.throughEnd - start;
    if (left < length) {
      length = static_cast<std::size_t>((left + kAlignment - 1) / kAlignment * kAlignment);
    }
  } else if (reads.then != PositionalSource::kUnknown) {
    start = reads.then / kAlignment * kAlignment;
    reads.then = PositionalSource::kUnknown;
  } else {
    return;
  }
  Window& ahead = reads.ahead;
  if (reads.aheadUnderWay) {
    if (ahead.serial == serial && ahead.start == start) return;
    reads.reader.finish();  // a read no longer wanted
    reads.aheadUnderWay = false;
  }
  if (!ahead.allocated(UncachedFile::kWindowBytes)) return;
  if (!reads.reader.start({descriptor, ahead.bytes, length, start})) return;
  ahead.serial = serial;
  ahead.start = start;
  ahead.length = length;
  reads.aheadUnderWay = true;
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
  const Window* from = &reads.current;
  if (reads.small.holds(serial_, offset)) {
    from = &reads.small;
  } else if (!reads.current.holds(serial_, offset) && !takeAhead(reads, serial_, offset)) {
    const bool large = capacity >= kLargeReadBytes;
    Window& window = large ? reads.current : reads.small;
    if (!window.allocated(large ? kWindowBytes : kSmallWindowBytes)) throw std::bad_alloc();
    const std::uint64_t start = offset / kAlignment * kAlignment;
    const std::uint64_t wanted =
        large ? kWindowBytes
              : (offset - start + capacity + kAlignment - 1) / kAlignment * kAlignment;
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
    from = &window;
  }
  readAhead(reads, *from, serial_, uncached_);
  const std::size_t at = static_cast<std::size_t>(offset - from->start);
  const std::size_t n = std::min(capacity, from->length - at);
  std::memcpy(into, from->bytes + at, n);
  return static_cast<std::ptrdiff_t>(n);
}

void UncachedFile::expectReadsThrough(std::uint64_t /*from*/, std::uint64_t end,
                                      std::uint64_t then) {
  ThreadReads& reads = threadReads();
  reads.throughSerial = serial_;
  reads.throughEnd = end;
  reads.then = then;
}

}  // namespace mstweight
