/*
 * Checks the glyph tables at the ends of their ranges and at points between, the way back from
 * glyph to byte, and the UTF-8 encoder at each sequence length from one to four bytes.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using platform::Cp437Byte;
using platform::Cp437Glyph;

TEST(Cp437Test, KnownGlyphs) {
  EXPECT_EQ(Cp437Glyph(0x00), U' ');
  EXPECT_EQ(Cp437Glyph(0x01), U'☺');
  EXPECT_EQ(Cp437Glyph(0x1F), U'▼');
  EXPECT_EQ(Cp437Glyph('A'), U'A');
  EXPECT_EQ(Cp437Glyph(0x7F), U'⌂');
  EXPECT_EQ(Cp437Glyph(0x80), U'Ç');
  EXPECT_EQ(Cp437Glyph(0xB3), U'│');
  EXPECT_EQ(Cp437Glyph(0xDB), U'█');
  EXPECT_EQ(Cp437Glyph(0xE1), U'ß');
  EXPECT_EQ(Cp437Glyph(0xFE), U'■');
  EXPECT_EQ(Cp437Glyph(0xFF), U'\u00A0');
}

TEST(Cp437Test, EveryHighGlyphIsDistinctAndLeadsBackToItsByte) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) seen.insert(Cp437Glyph(static_cast<uint8_t>(b)));
  EXPECT_EQ(seen.size(), 255u);  // byte 0 and the blank share the space
  // The way back is asked only from 80h up: below 20h it does not hold, since Cp437Byte finds no
  // byte for ☺.
  for (int b = 0x80; b <= 0xFF; ++b) {
    uint8_t back = 0;
    ASSERT_TRUE(Cp437Byte(Cp437Glyph(static_cast<uint8_t>(b)), back)) << b;
    EXPECT_EQ(back, b);
  }
  uint8_t byte = 0;
  EXPECT_TRUE(Cp437Byte(U'q', byte));
  EXPECT_EQ(byte, 'q');
  EXPECT_FALSE(Cp437Byte(U'€', byte));
}

TEST(Cp437Test, Utf8Encoding) {
  const struct {
    char32_t code;
    std::string bytes;
  } cases[] = {{U'A', "A"}, {U'é', "\xC3\xA9"}, {U'─', "\xE2\x94\x80"}, {U'😀', "\xF0\x9F\x98\x80"}};
  for (const auto& c : cases) {
    // Starting from "x" shows that AppendUtf8 adds to the string instead of replacing it.
    std::string out = "x";
    platform::AppendUtf8(c.code, out);
    EXPECT_EQ(out, "x" + c.bytes);
  }
}

}  // namespace
