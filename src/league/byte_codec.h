// Little-endian fields one by one, for the league's packets and state: a
// writer that appends, and a reader that never reads past its bytes (every
// read says whether the field was there).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace league {

class ByteWriter {
 public:
  void U8(uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void U16(uint16_t value) { Unsigned(value, 2); }
  void U64(uint64_t value) { Unsigned(value, 8); }
  void I32(int32_t value) { Unsigned(static_cast<uint32_t>(value), 4); }
  void I64(int64_t value) { Unsigned(static_cast<uint64_t>(value), 8); }
  // A length byte and the text: at most 255 bytes (the caller cuts).
  void Text(std::string_view text);
  void Raw(std::string_view bytes) { bytes_.append(bytes); }
  const std::string& Bytes() const { return bytes_; }

 private:
  void Unsigned(uint64_t value, int count);
  std::string bytes_;
};

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
  bool U8(uint8_t& value);
  bool U16(uint16_t& value);
  bool U64(uint64_t& value);
  bool I32(int32_t& value);
  bool I64(int64_t& value);
  // A length byte and that many bytes; false when longer than `limit`.
  bool Text(std::string& text, std::size_t limit);
  bool Raw(std::string& bytes, std::size_t count);
  std::size_t Left() const { return bytes_.size() - at_; }
  std::size_t Offset() const { return at_; }

 private:
  bool Unsigned(uint64_t& value, int count);
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace league
