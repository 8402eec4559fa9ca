// Differential fuzzing of the edge-list reader against formatted stream
// extraction. The first two bytes pick the reader's block size and the most
// bytes one read returns, so that buffer boundaries fall everywhere: inside a
// sign, a digit run, a name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/memory_source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t blockSize = data[0] < 192 ? 1 + data[0] % 32 : 1 + std::size_t{data[0]} * 64;
  const std::size_t pieceSize = 1 + data[1] % 17;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  mstweight::testing::MemorySource source(bytes, pieceSize);
  const auto result = mstweight::testing::readAll(source, blockSize);
  if (result.outcome != mstweight::EdgeListReader::Outcome::finished) std::abort();
  if (result.records != mstweight::testing::extractWithStream(bytes)) std::abort();
  return 0;
}
