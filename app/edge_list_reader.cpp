// The reader's buffer and its state: the setup, also with a record carried
// in from the bytes before; the note of how a finished read's bytes ended;
// the refills, which keep only the record in progress.
#include "app/edge_list_reader.hpp"

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace mstweight {

namespace {

struct SpareBuffer {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity;
};

// More than the threads of any machine, fewer than would hold memory long.
constexpr std::size_t kMostSpareBuffers = 256;

class SpareBuffers {
 public:
  std::unique_ptr<char[]> take(std::size_t capacity, std::size_t slack) {
    {
      const std::lock_guard lock(mutex_);
      for (std::size_t i = kept_.size(); i-- > 0;) {
        if (kept_[i].capacity != capacity) continue;
        std::unique_ptr<char[]> bytes = std::move(kept_[i].bytes);
        kept_[i] = std::move(kept_.back());
        kept_.pop_back();
        return bytes;
      }
    }
    return std::make_unique_for_overwrite<char[]>(capacity + slack);
  }

  void keep(std::unique_ptr<char[]> bytes, std::size_t capacity) {
    const std::lock_guard lock(mutex_);
    if (kept_.size() < kMostSpareBuffers) kept_.push_back({std::move(bytes), capacity});
  }

  void drop() {
    std::vector<SpareBuffer> dropped;
    const std::lock_guard lock(mutex_);
    dropped.swap(kept_);
  }

 private:
  std::mutex mutex_;
  std::vector<SpareBuffer> kept_;
};

SpareBuffers& spareBuffers() {
  static SpareBuffers buffers;
  return buffers;
}

}  // namespace

EdgeListReader::EdgeListReader(ByteSource& source, std::size_t blockSize)
    : source_(source),
      capacity_(blockSize == 0 ? 1 : blockSize),
      buffer_(spareBuffers().take(capacity_, kSlack)),
      end_(buffer_.get()) {
  markEnd();
}

EdgeListReader::~EdgeListReader() {
  try {
    spareBuffers().keep(std::move(buffer_), capacity_);
  } catch (...) {  // out of memory for the list: the buffer is freed instead
  }
}

void EdgeListReader::dropSpareBuffers() { spareBuffers().drop(); }

EdgeListReader::EdgeListReader(ByteSource& source, std::size_t blockSize,
                               std::span<const std::string_view> names)
    : source_(source), capacity_(blockSize == 0 ? 1 : blockSize), end_(nullptr) {
  std::size_t bytes = 0;
  for (const std::string_view name : names) bytes += name.size();
  // The names are kept at the front, as compact() keeps a record in progress.
  while (bytes * 2 > capacity_) capacity_ *= 2;
  buffer_ = spareBuffers().take(capacity_, kSlack);
  end_ = buffer_.get();
  std::string_view kept[2];
  for (std::size_t i = 0; i < names.size() && i < 2; ++i) {
    std::memcpy(end_, names[i].data(), names[i].size());
    kept[i] = std::string_view(end_, names[i].size());
    end_ += names[i].size();
  }
  markEnd();
  carriedRecord_ = EdgeRecord{kept[0], kept[1], 0};
  carried_.step = names.size() >= 2 ? Step::blanksBeforeWeight : Step::blanksBeforeName2;
  resuming_ = !names.empty();
}

void EdgeListReader::noteEnding(Parse parse, const Progress& progress, const EdgeRecord& record) {
  ending_ = Ending::badRecord;
  if (parse != Parse::end) return;
  switch (progress.step) {
    case Step::blanksBeforeName1:
      ending_ = Ending::betweenRecords;
      break;
    case Step::blanksBeforeName2:
      ending_ = Ending::oneName;
      unfinished_ = record;
      break;
    case Step::blanksBeforeWeight:
      ending_ = Ending::twoNames;
      unfinished_ = record;
      break;
    default:  // a sign and no digits
      break;
  }
}

void EdgeListReader::compact(EdgeRecord& partial, Progress& progress) {
  // Blanks are never kept: a record broken by megabytes of them keeps only its
  // tokens, so memory is bounded by the longest tokens, never by whitespace.
  // A weight keeps no bytes at all, only its sign and magnitude.
  const bool hasName1 = progress.step >= Step::blanksBeforeName2;
  const bool hasName2 = progress.step >= Step::blanksBeforeWeight;
  const bool inName = progress.step == Step::name1 || progress.step == Step::name2;
  const std::size_t kept = (hasName1 ? partial.name1.size() : 0) +
                           (hasName2 ? partial.name2.size() : 0) +
                           (inName ? static_cast<std::size_t>(end_ - progress.token) : 0);
  // Doubling when more than half is kept means every read is offered at least
  // half the buffer, so a long token is moved only a bounded number of times.
  std::unique_ptr<char[]> bigger;
  if (kept * 2 > capacity_) bigger = std::make_unique_for_overwrite<char[]>(capacity_ * 2 + kSlack);
  char* out = bigger ? bigger.get() : buffer_.get();
  // Each kept run of bytes lies at or after its destination, in order, so
  // moving them one by one never overwrites a run not yet moved.
  const auto keep = [&out](std::string_view bytes) {
    std::memmove(out, bytes.data(), bytes.size());
    out += bytes.size();
    return std::string_view(out - bytes.size(), bytes.size());
  };
  if (hasName1) partial.name1 = keep(partial.name1);
  if (hasName2) partial.name2 = keep(partial.name2);
  if (inName) {
    progress.token =
        keep(std::string_view(progress.token, static_cast<std::size_t>(end_ - progress.token)))
            .data();
  }
  if (bigger) {
    buffer_ = std::move(bigger);
    capacity_ *= 2;
  }
  end_ = out;
}

bool EdgeListReader::refill(const char*& cursor, EdgeRecord& partial, Progress& progress) {
  std::size_t free = capacity_ - static_cast<std::size_t>(end_ - buffer_.get());
  if (free * 2 < capacity_) {
    compact(partial, progress);
    free = capacity_ - static_cast<std::size_t>(end_ - buffer_.get());
  }
  const std::ptrdiff_t got = source_.readSome(end_, free);
  if (got < 0) return false;
  if (got == 0) atEnd_ = true;
  cursor = end_;
  end_ += got;
  markEnd();
  return true;
}

}  // namespace mstweight
