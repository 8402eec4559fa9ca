#pragma once

// Feeds a FIFO from a child process while the binary under test reads it.
//
// A process, not a thread: the tests fork to start the binary, and a fork
// while another thread runs can hang under qemu-user, where the cross builds
// run these tests. Nothing here can wait forever on a binary that misbehaves:
// the writer opens the FIFO without blocking, retrying until a reader comes,
// and once the run is over (finish) a writer still waiting for a reader gives
// up, one blocked in a write sees the reader gone, and one holding the FIFO
// open lets go.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace mstweight::testing {

class FifoWriter {
 public:
  // Makes a FIFO at `path` and starts a child that opens it for writing and
  // calls `write` with the descriptor (true: all was written). With a
  // nonzero `hold`, the child then keeps the FIFO open until finish() or for
  // at most `hold`, as a writer that pauses without closing.
  FifoWriter(const std::string& path, std::function<bool(int)> write,
             std::chrono::milliseconds hold = std::chrono::milliseconds(0)) {
    if (mkfifo(path.c_str(), 0600) != 0 || pipe2(runOver_, O_CLOEXEC) != 0) std::abort();
    child_ = fork();
    if (child_ < 0) std::abort();
    if (child_ == 0) {
      close(runOver_[1]);
      // Off the test's own output, which a test runner may wait on to close.
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      _exit(feed(path, write, hold) ? 0 : 1);
    }
    close(runOver_[0]);
  }

  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

  ~FifoWriter() {
    if (child_ > 0) finish();
  }

  // Call once the run is over. True when the child wrote everything, and,
  // with a hold, still held the FIFO open when the run ended.
  bool finish() {
    close(runOver_[1]);
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  // True once finish() has been called, or after `wait` (whichever first).
  bool runIsOver(std::chrono::milliseconds wait) const {
    pollfd over{runOver_[0], POLLIN, 0};
    return poll(&over, 1, static_cast<int>(wait.count())) > 0;
  }

  bool feed(const std::string& path, const std::function<bool(int)>& write,
            std::chrono::milliseconds hold) const {
    int fd = -1;
    // Without a reader a nonblocking open for writing fails with ENXIO.
    while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
      if (errno != ENXIO || runIsOver(std::chrono::milliseconds(1))) return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bool ok = write(fd);
    if (hold.count() > 0) ok = ok && runIsOver(hold);
    close(fd);
    return ok;
  }

  pid_t child_ = -1;
  int runOver_[2] = {-1, -1};
};

}  // namespace mstweight::testing
