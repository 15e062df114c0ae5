// Golden digests of the scene geometry: 64-bit FNV-1a over the bytes of each
// array exactly as the device reads them. Any change of a single bit in the
// terrain or the sky changes its digest; update these only for a change of
// the geometry that is meant.
#pragma once

#include <cstddef>
#include <cstdint>

namespace golden {

inline std::uint64_t Fnv1a64(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (std::size_t n = 0; n < size; ++n) {
    hash ^= bytes[n];
    hash *= 0x00000100000001B3ull;
  }
  return hash;
}

constexpr std::uint64_t TerrainVerticesDigest = 0xD527D473C8FDD839ull;
constexpr std::uint64_t TerrainIndicesDigest = 0x949D8F51A859632Bull;
constexpr std::uint64_t SkyVerticesDigest = 0x465D919412D3F0E8ull;

}  // namespace golden
