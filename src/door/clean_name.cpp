/*
 * Turns a name of unknown encoding into code page 437 bytes that can be drawn. Text is converted
 * only when the whole of it decodes as UTF-8 with something beyond ASCII: one decoding pass tests
 * that, a second converts, and the byte filter and length cut follow.
 */
#include "door/clean_name.h"

#include <cstdint>
#include <optional>

#include "platform/cp437.h"

namespace {

// The character that starts at `at` in well-formed UTF-8 (shortest form, no
// surrogates, at most U+10FFFF), advancing `at` past it; nothing when the
// bytes there are not such a character.
std::optional<char32_t> DecodeUtf8At(const std::string& text, std::size_t& at) {
  const uint8_t lead = static_cast<uint8_t>(text[at]);
  int extra;
  char32_t code;
  char32_t lowest;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, code = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, code = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, code = lead & 0x07, lowest = 0x10000;
  } else {
    return std::nullopt;  // a continuation byte, C0, C1 or F5h and above
  }
  // The lead byte and its `extra` followers must all be there: a lone C3h leaves 1 byte where 2
  // are needed.
  if (text.size() - at <= static_cast<std::size_t>(extra)) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const uint8_t next = static_cast<uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  // `lowest` catches overlong forms that the lead byte lets through: E0 80 AF decodes to 2Fh,
  // below 800h.
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  at += static_cast<std::size_t>(extra) + 1;
  return code;
}

}  // namespace

bool LooksLikeUtf8(const std::string& text) {
  bool beyondAscii = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> code = DecodeUtf8At(text, at);
    if (!code) return false;
    if (*code >= 0x80) beyondAscii = true;
  }
  return beyondAscii;
}

std::string InCp437(const std::string& text) {
  if (!LooksLikeUtf8(text)) return text;
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    uint8_t byte = '?';
    // The dereference holds because LooksLikeUtf8 has already decoded the whole text by the same
    // steps.
    if (!platform::Cp437Byte(*DecodeUtf8At(text, at), byte)) byte = '?';
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

bool DrawnAsItIs(uint8_t byte) { return byte >= 0x20 && byte != 0x7F && (byte < 0x9B || byte > 0x9F); }

std::string WithoutControlBytes(const std::string& text) {
  std::string out;
  for (const char ch : text)
    if (DrawnAsItIs(static_cast<uint8_t>(ch))) out.push_back(ch);
  return out;
}

std::string WithControlsShown(const std::string& text) {
  std::string out = text;
  for (char& ch : out)
    if (!DrawnAsItIs(static_cast<uint8_t>(ch))) ch = '?';
  return out;
}

std::string CleanCallerName(const std::string& name) {
  // Conversion comes first, since the filter would take the 9Fh out of a UTF-8 ß (C3 9F); the cut
  // comes last, so dropped bytes don't use up the 64.
  return WithoutControlBytes(InCp437(name)).substr(0, kCallerNameMax);
}

// Only spaces count as blank here.
bool NameIsBlank(const std::string& name) { return name.find_first_not_of(' ') == std::string::npos; }
