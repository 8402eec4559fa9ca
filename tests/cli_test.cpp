// End-to-end: runs the built binary and checks the exact bytes it writes,
// that it writes nothing to standard error, and that it exits with status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when killed by a signal
};

struct RunOptions {
  std::optional<std::string> stdinPath;
  std::optional<rlim_t> addressSpaceLimit;
  std::vector<std::string> extraEnvironment;
  bool noArgv0 = false;  // run with an empty argument vector
};

RunResult run(const std::vector<std::string>& args, const RunOptions& options = {}) {
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close(outPipe[0]);
    close(errPipe[0]);
    if (options.stdinPath) {
      const int in = open(options.stdinPath->c_str(), O_RDONLY);
      dup2(in, STDIN_FILENO);
    }
    if (options.addressSpaceLimit) {
      const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv;
    if (!options.noArgv0) argv.push_back(const_cast<char*>(MSTWEIGHT_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
    for (const std::string& e : options.extraEnvironment) environment.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(MSTWEIGHT_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  RunResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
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

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mstweight-cli-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const std::string& name, const std::string& contents) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
  }

  // Expects exactly `line` and a line end on stdout, nothing on stderr, status 0.
  static void expectLine(const RunResult& result, const std::string& line) {
    EXPECT_EQ(result.out, line + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
  }

  fs::path dir_;
};

TEST_F(Cli, WrongArgumentCountPrintsUsage) {
  const std::string usage = std::string("Usage: ") + MSTWEIGHT_BINARY + " <filename>";
  const std::string readable = file("g.txt", "A B 1\n");
  expectLine(run({}), usage);
  expectLine(run({readable, readable}), usage);
  expectLine(run({"", "", ""}), usage);
  RunOptions noName;
  noName.noArgv0 = true;
  expectLine(run({}, noName), "Usage: mstweight <filename>");
}

TEST_F(Cli, UnopenableInputs) {
  expectLine(run({(dir_ / "missing.txt").string()}), "Failed to open file.");
  expectLine(run({""}), "Failed to open file.");
  expectLine(run({dir_.string()}), "Failed to open file.");
  const std::string unreadable = file("locked.txt", "A B 1\n");
  chmod(unreadable.c_str(), 0);
  if (geteuid() != 0) expectLine(run({unreadable}), "Failed to open file.");
}

TEST_F(Cli, ReadErrorIsNotATotal) {
  // /proc/self/mem opens, and reading it from offset 0 fails with EIO.
  expectLine(run({"/proc/self/mem"}), "Failed to read file.");
}

TEST_F(Cli, BundledExamples) {
  expectLine(run({std::string(MSTWEIGHT_EXAMPLES) + "/triangle.txt"}), "4");
  expectLine(run({std::string(MSTWEIGHT_EXAMPLES) + "/two_components.txt"}), "7");
}

TEST_F(Cli, Totals) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"A B 4\nB C 1\nA C 3\n", "4"},
      {"A B 4\r\nB C 1\r\nA C 3\r\n", "4"},
      {"A B 4 B C 1 A C 3", "4"},
      {"", "0"},
      {"A B", "0"},
      {"A B -3\n", "-3"},
      {"A B 2 C D x E F 1\n", "2"},
      {"A B 5kg C 1\n", "6"},
      {"A B 1.000 C 2\n", "3"},
      {"A B 2147483647\n", "0"},
      {"A B 2147483646\nB C 2147483646\nC D 2147483646\n", "6442450938"},
      {"A B -2147483648\nB C -2147483648\n", "-4294967296"},
      {"A B 1000000\nB C 1000000\n", "2000000"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    expectLine(run({file("case" + std::to_string(n++), c.input)}), c.expected);
  }
}

TEST_F(Cli, LocaleChangesNothing) {
  RunOptions german;
  german.extraEnvironment = {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8", "LC_NUMERIC=de_DE.UTF-8"};
  // "1.000" is the weight 1 and then the name ".000", never one thousand.
  expectLine(run({file("g.txt", "A B 1.000 C 2\nC D 1000000\n")}, german), "1000003");
}

TEST_F(Cli, ReadsPipesAndFifos) {
  const std::string graph = file("g.txt", "A B 4\nB C 1\nA C 3\n");
  RunOptions fromStdin;
  fromStdin.stdinPath = graph;
  expectLine(run({"/dev/stdin"}, fromStdin), "4");

  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&fifo] {
    // One byte at a time, so that every token is split across reads.
    const int fd = open(fifo.c_str(), O_WRONLY);
    for (const char c : std::string("A B 4\nB C 1\nA C 3")) {
      if (write(fd, &c, 1) != 1) break;
    }
    close(fd);
  });
  const RunResult result = run({fifo});
  writer.join();
  expectLine(result, "4");
}

#ifndef MSTWEIGHT_SANITIZED
// Address-space limits and the sanitizers' shadow memory do not mix.
TEST_F(Cli, OutOfMemoryIsOneLine) {
  std::string records;
  for (int i = 0; i < 400000; ++i) {
    records += "vertex-name-" + std::to_string(i) + " other-" + std::to_string(i) + " 1\n";
  }
  const std::string graph = file("big.txt", records);
  RunOptions tight;
  tight.addressSpaceLimit = rlim_t{48} << 20;
  expectLine(run({graph}, tight), "Not enough memory.");
}
#endif

}  // namespace
