/*
 * Translates code page 437 bytes to Unicode and back, and writes code points as UTF-8. Two tables
 * hold the glyphs of 00h-1Fh and 80h-FFh; 7Fh is handled apart and the other bytes stand for
 * themselves. Cp437Byte searches only the upper table.
 */
#include "platform/cp437.h"

namespace platform {
namespace {

constexpr char32_t kLowGlyphs[] = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr char32_t kHighGlyphs[] =
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
// The added one is the literal's terminating zero. A glyph dropped or doubled would shift every
// later byte, so it stops the build.
static_assert(sizeof(kLowGlyphs) / sizeof(char32_t) == 32 + 1);
static_assert(sizeof(kHighGlyphs) / sizeof(char32_t) == 128 + 1);

}  // namespace

char32_t Cp437Glyph(uint8_t ch) {
  if (ch < 0x20) return kLowGlyphs[ch];
  if (ch == 0x7F) return U'⌂';
  if (ch >= 0x80) return kHighGlyphs[ch - 0x80];
  return ch;
}

bool Cp437Byte(char32_t glyph, uint8_t& byte) {
  // Control codes pass unchanged, so 0Dh stays 0Dh although Cp437Glyph draws it as ♪.
  if (glyph < 0x80) {
    byte = static_cast<uint8_t>(glyph);
    return true;
  }
  for (int ch = 0x80; ch <= 0xFF; ++ch) {
    if (kHighGlyphs[ch - 0x80] == glyph) {
      byte = static_cast<uint8_t>(ch);
      return true;
    }
  }
  return false;
}

void AppendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace platform
