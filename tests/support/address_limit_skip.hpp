#pragma once

#include <gtest/gtest.h>

// Skips the calling test (from its body or SetUp) where an address-space
// limit cannot be relied on: the sanitizers reserve terabytes of address
// space, and an emulator does not hold the program to the limit.
#if defined(MSTWEIGHT_SANITIZED)
#define MSTWEIGHT_SKIP_WITHOUT_ADDRESS_LIMITS() \
  GTEST_SKIP() << "the sanitizers reserve terabytes of address space, so no limit can be set"
#elif defined(MSTWEIGHT_EMULATOR)
#define MSTWEIGHT_SKIP_WITHOUT_ADDRESS_LIMITS() \
  GTEST_SKIP() << "the emulator does not hold the program to an address-space limit"
#else
#define MSTWEIGHT_SKIP_WITHOUT_ADDRESS_LIMITS() static_cast<void>(0)
#endif
