#pragma once

// Runs a program in a child process and collects its standard output, its
// standard error and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace mstweight::testing {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when killed by a signal
};

struct RunOptions {
  std::optional<std::string> stdinPath;
  std::optional<rlim_t> addressSpaceLimit;
  std::vector<std::string> extraEnvironment;
  bool noArgv0 = false;       // run with an empty argument vector
  bool closedStdout = false;  // stdout is a pipe whose reader is gone
};

// Runs `program` with `args` after the program name (entry 0 is `program`).
inline RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                            const RunOptions& options = {}) {
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) std::abort();
  if (options.closedStdout) close(outPipe[0]);
  const pid_t child = fork();
  if (child == 0) {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close(errPipe[0]);
    if (!options.closedStdout) close(outPipe[0]);
    if (options.stdinPath) {
      const int in = open(options.stdinPath->c_str(), O_RDONLY);
      dup2(in, STDIN_FILENO);
    }
    if (options.addressSpaceLimit) {
      const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv;
#ifdef MSTWEIGHT_EMULATOR
    // A cross build's binary runs under the emulator, which cannot start it
    // without a name; the name it passes on is the path after it.
    std::string emulator = MSTWEIGHT_EMULATOR;
    const char* path = emulator.c_str();
    argv.push_back(emulator.data());
    argv.push_back(const_cast<char*>(program.c_str()));
#else
    const char* path = program.c_str();
    if (!options.noArgv0) argv.push_back(const_cast<char*>(program.c_str()));
#endif
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
    for (const std::string& e : options.extraEnvironment) environment.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(path, argv.data(), envp.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  RunResult result;
  pollfd fds[2] = {{options.closedStdout ? -1 : outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = options.closedStdout ? 1 : 2;
  while (open > 0) {
    poll(fds, 2, -1);
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        sinks[i]->append(chunk, static_cast<std::size_t>(got));
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Expects exactly `line` and a line end on stdout, nothing on stderr, status 0.
inline void expectLine(const RunResult& result, const std::string& line) {
  EXPECT_EQ(result.out, line + "\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

}  // namespace mstweight::testing
