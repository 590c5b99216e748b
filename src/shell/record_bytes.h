// Little-endian fields and length-prefixed texts inside the shell's binary
// records (the user record and the top-ten entry). Each record's layout is
// documented in its own header; these only move the bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

inline void PutInt32(uint8_t* at, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline int32_t GetInt32(const uint8_t* at) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(at[i]) << (8 * i);
  return static_cast<int32_t>(bits);
}

inline void PutUint16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

inline uint16_t GetUint16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

// A text field of `max` characters: its length byte, then the characters;
// the room past the length is zeroed. A longer text is cut to `max`.
inline void PutText(uint8_t* at, const std::string& text, std::size_t max) {
  const std::size_t length = std::min(text.size(), max);
  at[0] = static_cast<uint8_t>(length);
  std::fill(at + 1, at + 1 + max, uint8_t{0});
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), at + 1);
}

// A length byte above `max` can only come from a damaged file; the field
// never holds more than its room, so the text is cut there.
inline std::string GetText(const uint8_t* at, std::size_t max) {
  const std::size_t length = std::min<std::size_t>(at[0], max);
  return std::string(reinterpret_cast<const char*>(at + 1), length);
}
