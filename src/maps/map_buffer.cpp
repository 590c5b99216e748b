/*
 * Implements the parts of the map format that are not inline: length-prefixed texts, finding a
 * group's images among the stored blocks, and the keystream. Group lookups build on each other,
 * from position to block to size to clamped position.
 */
#include "maps/map_buffer.h"

#include <algorithm>


namespace map_bytes {

std::string ReadText(const uint8_t* at) {
  return std::string(reinterpret_cast<const char*>(at + 1), at[0]);
}

void WriteText(uint8_t* at, const std::string& text) {
  const std::size_t length = std::min<std::size_t>(text.size(), 255);
  at[0] = static_cast<uint8_t>(length);
  std::copy_n(text.data(), length, at + 1);
  // The bytes past the length mean nothing; zero keeps images reproducible.
  std::fill(at + 1 + length, at + 256, uint8_t{0});
}

}  // namespace map_bytes


const MapBlock& BlockOfPosition(int position) {
  for (const MapBlock& block : kMapBlocks) {
    // Testing the upper end alone is enough because the blocks are in ascending order without
    // gaps.
    if (position < block.firstPosition + block.images) return block;
  }
  return kMapBlocks.back();
}

int MapGroupSize(int group) {
  const int first = kMapGroupFirstPosition[group];
  const MapBlock& block = BlockOfPosition(first);
  return block.firstPosition + block.images - first;
}

int MapGroupPosition(int group, int index) {
  const int first = kMapGroupFirstPosition[group];
  if (index <= 1) return first;
  // Group 2 starts at 16 and has 15 + 6 - 16 = 5 images, so index 9 gives 16 + 5 - 1 = 20.
  return first + std::min(index, MapGroupSize(group)) - 1;
}

void ApplyMapKeystream(uint8_t* image) {
  uint16_t first = kMapSeedFirst;
  uint16_t second = kMapSeedSecond;
  for (std::size_t i = 0; i < kMapImageSize; ++i) {
    const uint16_t next = static_cast<uint16_t>(first + second);
    first = second;
    second = next;
    image[i] ^= static_cast<uint8_t>(second & 0xFF);
  }
}
