// Code page 437 as the PC's text screen draws it, every byte a glyph (the
// control range included), and the Unicode character of each glyph. One
// table for everything that shows the program's bytes on a Unicode
// terminal: the local console and a caller's line set to UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The Unicode character of the glyph of `ch`. Byte 0 is the blank glyph (a
// space) and FFh the non-breaking space.
char32_t Cp437Glyph(uint8_t ch);

// The byte whose glyph is `glyph`, for characters typed on a Unicode
// keyboard: ASCII as itself, the glyphs of 80h-FFh as their byte. False for
// characters that code page 437 does not have.
bool Cp437Byte(char32_t glyph, uint8_t& byte);

// `code` encoded as UTF-8, appended to `out`.
void AppendUtf8(char32_t code, std::string& out);

}  // namespace platform
