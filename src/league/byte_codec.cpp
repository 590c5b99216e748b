/*
 * Turns integers and short texts into bytes, least significant byte first, and back. Fixed-width
 * reads go through Unsigned and byte runs through Raw; both check what is left before they move
 * the position, so a failed one consumes nothing.
 */
#include "league/byte_codec.h"

namespace league {

void ByteWriter::Text(std::string_view text) {
  const std::size_t length = text.size() > 255 ? 255 : text.size();
  U8(static_cast<uint8_t>(length));
  bytes_.append(text.substr(0, length));
}

void ByteWriter::Unsigned(uint64_t value, int count) {
  // For example, 0x1234 in two bytes becomes 34 12.
  for (int i = 0; i < count; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool ByteReader::Unsigned(uint64_t& value, int count) {
  if (Left() < static_cast<std::size_t>(count)) return false;
  value = 0;
  // The inner cast keeps a byte above 0x7F from being sign-extended into the higher bytes.
  for (int i = 0; i < count; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[at_ + i])) << (8 * i);
  at_ += static_cast<std::size_t>(count);
  return true;
}

bool ByteReader::U8(uint8_t& value) {
  uint64_t wide = 0;
  if (!Unsigned(wide, 1)) return false;
  value = static_cast<uint8_t>(wide);
  return true;
}

bool ByteReader::U16(uint16_t& value) {
  uint64_t wide = 0;
  if (!Unsigned(wide, 2)) return false;
  value = static_cast<uint16_t>(wide);
  return true;
}

bool ByteReader::U64(uint64_t& value) { return Unsigned(value, 8); }

bool ByteReader::I32(int32_t& value) {
  uint64_t wide = 0;
  if (!Unsigned(wide, 4)) return false;
  value = static_cast<int32_t>(static_cast<uint32_t>(wide));
  return true;
}

bool ByteReader::I64(int64_t& value) {
  uint64_t wide = 0;
  if (!Unsigned(wide, 8)) return false;
  value = static_cast<int64_t>(wide);
  return true;
}

bool ByteReader::Text(std::string& text, std::size_t limit) {
  uint8_t length = 0;
  // When the length exceeds the limit or the bytes left, the length byte is already consumed.
  if (!U8(length) || length > limit) return false;
  return Raw(text, length);
}

bool ByteReader::Raw(std::string& bytes, std::size_t count) {
  if (Left() < count) return false;
  bytes.assign(bytes_.substr(at_, count));
  at_ += count;
  return true;
}

}  // namespace league
