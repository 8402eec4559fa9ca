#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace mstweight {

// How many consecutive source ids share a bucket (2^bits) when records are
// scattered to buckets and each bucket is then sorted and reduced in the
// cache (bucket_scatter.hpp, bucket_reduce.hpp). A source is stored as its
// offset within its bucket in 16 bits, so 16 bits at most. Both builds start
// from 2^14, the width whose sort stays in the cache (some 650 KiB at five
// pairs a vertex, 1.3 MiB at ten); they part where their costs differ.

// Buckets of 2^bits ids that cover ids below `vertexCount`; the last one may
// be narrower.
inline std::size_t bucketCount(std::uint32_t vertexCount, unsigned bits) {
  return (std::size_t{vertexCount} + (std::size_t{1} << bits) - 1) >> bits;
}

inline std::size_t bucketWidth(std::size_t bucket, unsigned bits, std::uint32_t vertexCount) {
  return std::min(std::size_t{1} << bits, std::size_t{vertexCount} - (bucket << bits));
}

// On one CPU the scatter writes one stream a bucket, and fewer streams beat
// smaller buckets: wider on large graphs, so that there are at most 512.
// Measured on the adjacency build alone at 10M vertices and 50M records,
// medians of 6: 2^14 took 39.8 ns a record, 2^15 (305 buckets) 30.0, 2^16
// 33.0; at 3M vertices 2^14 (183 buckets) 28.6, 2^15 29.6.
inline unsigned oneCpuBucketBits(std::uint32_t vertexCount) {
  unsigned bits = 14;
  while (bits < 16 && ((std::size_t{vertexCount} + (std::size_t{1} << bits) - 1) >> bits) > 512) {
    ++bits;
  }
  return bits;
}

// On several workers buckets are the unit of the reduce's work: narrower on
// small graphs, so that every worker gets at least 8 of them.
inline unsigned parallelBucketBits(std::uint32_t vertexCount, unsigned workers) {
  unsigned bits = 14;
  while (bits > 6 && (std::size_t{vertexCount} >> bits) < 8 * std::size_t{workers}) --bits;
  return bits;
}

}  // namespace mstweight
