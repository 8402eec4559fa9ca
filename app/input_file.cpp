#include "app/input_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mstweight {

InputFile::InputFile(const char* path) : descriptor_(::open(path, O_RDONLY | O_CLOEXEC)) {
  if (descriptor_ < 0) return;
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0 || S_ISDIR(status.st_mode)) {
    close();
    return;
  }
  if (S_ISREG(status.st_mode)) {
    ::posix_fadvise(descriptor_, 0, 0, POSIX_FADV_SEQUENTIAL);
    sizeHint_ = static_cast<std::uint64_t>(status.st_size);
    regular_ = true;
  }
#ifdef F_SETPIPE_SZ
  // A pipe that holds a whole read lets the writer run ahead while a block is
  // parsed. Only a hint: it fails beyond the system's limit, and that is fine.
  if (S_ISFIFO(status.st_mode)) ::fcntl(descriptor_, F_SETPIPE_SZ, 1 << 20);
#endif
}

InputFile::~InputFile() {
  close();
  for (int& end : wake_) {
    if (end >= 0) ::close(end);
  }
}

bool InputFile::makeInterruptible() {
  if (wake_[0] >= 0) return true;
  if (::pipe(wake_) != 0) {
    wake_[0] = wake_[1] = -1;
    return false;
  }
  ::fcntl(wake_[1], F_SETFL, O_NONBLOCK);
  return true;
}

bool InputFile::readyWithin(int milliseconds) {
  pollfd file{descriptor_, POLLIN, 0};
  return ::poll(&file, 1, milliseconds) != 0;
}

void InputFile::interrupt() {
  if (wake_[1] < 0) return;
  const char byte = 0;
  // One byte stays in the pipe: every later wait ends at once too.
  [[maybe_unused]] const ssize_t wrote = ::write(wake_[1], &byte, 1);
}

std::ptrdiff_t InputFile::readSome(char* into, std::size_t capacity) {
  if (wake_[0] >= 0) {
    pollfd both[2] = {{descriptor_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (::poll(both, 2, -1) < 0) {
      if (errno != EINTR) return -1;
    }
    if (both[1].revents != 0) return 0;
  }
  while (true) {
    const ssize_t got = ::read(descriptor_, into, capacity);
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

std::ptrdiff_t InputFile::readAt(char* into, std::size_t capacity, std::uint64_t offset) {
  while (true) {
    const ssize_t got = ::pread(descriptor_, into, capacity, static_cast<off_t>(offset));
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

void InputFile::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

}  // namespace mstweight
