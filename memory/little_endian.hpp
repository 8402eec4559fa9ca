#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mstweight {

// The bytes at `p` as a word, p[0] in the lowest byte, whatever the host's
// byte order: names pack and hash alike everywhere, and digits combine in the
// same lanes. On a little-endian host that is one plain load (GCC does not
// fold the byte loop into one).
template <class Word>
inline Word loadLittleEndian(const char* p) {
  Word word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, p, sizeof word);
  } else {
    for (std::size_t i = 0; i < sizeof(Word); ++i) {
      word |= static_cast<Word>(static_cast<unsigned char>(p[i])) << (8 * i);
    }
  }
  return word;
}

}  // namespace mstweight
