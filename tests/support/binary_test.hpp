#pragma once

// A fixture for tests that run the built binary (MSTWEIGHT_BINARY): a fresh
// scratch directory per test, and helpers to write files into it and to run
// the binary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_binary.hpp"

namespace mstweight::testing {

class BinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("mstweight-test-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string file(const std::string& name, const std::string& contents) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
  }

  static RunResult run(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return runProgram(MSTWEIGHT_BINARY, args, options);
  }

  std::filesystem::path dir_;
};

}  // namespace mstweight::testing
