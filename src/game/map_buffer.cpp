#include "game/map_buffer.h"

#include <algorithm>

MapImage MapBuffer;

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

void ResetMapState() { MapBuffer.bytes.fill(0); }
