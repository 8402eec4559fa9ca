#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/byte_source.hpp"
#include "app/uncached_file.hpp"

namespace mstweight {

// The edge list named on the command line, read with plain read(2) calls so
// that regular files, pipes, FIFOs and /dev/stdin all work the same way; a
// regular file can also be read in pieces at once.
class InputFile final : public InterruptibleSource, public PositionalSource {
 public:
  // Opens `path` for reading. A directory counts as not open: it is no edge
  // list, though open(2) accepts it.
  explicit InputFile(const char* path);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() override;

  [[nodiscard]] bool isOpen() const { return descriptor_ >= 0; }
  // Whether it is a regular file, whose pieces can be read at once.
  [[nodiscard]] bool isRegular() const { return regular_; }
  // The length of a regular file when it was opened; 0 for anything else.
  [[nodiscard]] std::uint64_t sizeHint() const { return sizeHint_; }
  std::ptrdiff_t readSome(char* into, std::size_t capacity) override;
  // For a stream read by one thread while others parse: after this, a read
  // waits in poll(2) on the file and a pipe of its own, which interrupt()
  // writes to. False where the pipe cannot be made.
  bool makeInterruptible();
  bool readyWithin(int milliseconds) override;
  void interrupt() override;
  // With pread(2), which leaves the file offset alone: for a regular file.
  std::ptrdiff_t readAt(char* into, std::size_t capacity, std::uint64_t offset) override;
  // The same regular file read around the page cache, or null where it
  // cannot be; it reads through this one, which must outlive it.
  [[nodiscard]] std::unique_ptr<UncachedFile> aroundCache() const {
    return UncachedFile::open(descriptor_);
  }
  void close();

 private:
  int descriptor_ = -1;
  std::uint64_t sizeHint_ = 0;
  bool regular_ = false;
  int wake_[2] = {-1, -1};  // the pipe of makeInterruptible
};

}  // namespace mstweight
