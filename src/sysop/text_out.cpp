/*
 * Converts text between code page 437 and UTF-8, keeping no state. Going out, Utf8Of and
 * JsonString walk the bytes one at a time and take the UTF-8 of a glyph where ASCII will not do;
 * Padded fills up first and then hands over to Utf8Of. Coming in, Cp437Of has the whole text
 * decoded before it maps a single character, so a decoding failure can still return the input
 * untouched.
 */
#include "sysop/text_out.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/cp437.h"

namespace sysop {

namespace {

// The code points of `text` when it is valid UTF-8.
std::optional<std::vector<char32_t>> DecodeUtf8(const std::string& text) {
  std::vector<char32_t> codes;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<uint8_t>(text[at]);
    const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    // A continuation byte in lead position, such as 0x82, ends here, and Cp437Of then keeps the
    // raw bytes.
    if (extra < 0) return std::nullopt;
    // The mask keeps the lead's payload bits: for 0xC3 0xA9 it is 0x1F, leaving 3, and the next
    // byte makes (3 << 6) | 0x29 = 0xE9.
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
      if (at + static_cast<std::size_t>(i) >= text.size()) return std::nullopt;
      const auto next = static_cast<uint8_t>(text[at + static_cast<std::size_t>(i)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    codes.push_back(code);
    at += static_cast<std::size_t>(extra) + 1;
  }
  return codes;
}

}  // namespace

std::string Utf8Of(const std::string& cp437) {
  std::string out;
  for (char ch : cp437) {
    const auto byte = static_cast<uint8_t>(ch);
    // Plain ASCII stays itself; only the control range and the upper half
    // need the screen's glyphs.
    if (byte >= 0x20 && byte < 0x7F) {
      out += ch;
    } else {
      platform::AppendUtf8(platform::Cp437Glyph(byte), out);
    }
  }
  return out;
}

std::string Cp437Of(const std::string& typed) {
  const auto codes = DecodeUtf8(typed);
  if (!codes) return typed;
  std::string out;
  for (char32_t code : *codes) {
    uint8_t byte = '?';
    if (!platform::Cp437Byte(code, byte)) byte = '?';
    out += static_cast<char>(byte);
  }
  return out;
}

std::string JsonString(const std::string& cp437) {
  std::string out = "\"";
  for (char ch : cp437) {
    // Unsigned, because a signed char of the upper half would compare below 0x20 and be escaped as
    // a control.
    const auto byte = static_cast<uint8_t>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < 0x20 || byte == 0x7F) {
      // JSON readers want the bytes a name really holds, not their glyphs.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else if (byte < 0x80) {
      out += ch;
    } else {
      platform::AppendUtf8(platform::Cp437Glyph(byte), out);
    }
  }
  return out + "\"";
}

std::string Padded(const std::string& cp437, std::size_t width) {
  std::string text = cp437;
  // Blanks are added before the conversion, since a glyph beyond ASCII takes several UTF-8 bytes
  // and size() would then overcount.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return Utf8Of(text);
}

}  // namespace sysop
