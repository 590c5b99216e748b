#include "door/clean_name.h"

#include <gtest/gtest.h>

namespace {

TEST(CallerName, Utf8IsToldFromCodePage437) {
  struct Case { std::string text; bool utf8; const char* what; };
  const Case cases[] = {
      {"Plain ASCII", false, "nothing beyond ASCII: the same either way"},
      {"J\xc3\xbcrgen", true, "two-byte character"},
      {"\xe2\x82\xac", true, "three-byte character"},
      {"\xf0\x9f\x98\x80", true, "four-byte character"},
      {"J\x81rgen", false, "code page 437 u-umlaut: a lone continuation byte"},
      {"\x82t\x82", false, "code page 437 e-acute"},
      {"\xc3", false, "a lead byte at the end"},
      {"\xc3(", false, "a lead byte without its continuation"},
      {"\xc0\xaf", false, "overlong slash"},
      {"\xe0\x80\xaf", false, "overlong three-byte form"},
      {"\xed\xa0\x80", false, "a surrogate"},
      {"\xf4\x90\x80\x80", false, "beyond U+10FFFF"},
      {"\xf5\x80\x80\x80", false, "F5h is never a lead byte"},
      {"", false, "empty"},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeUtf8(c.text), c.utf8) << c.what;
}

TEST(CallerName, CleaningTable) {
  struct Case { std::string in; std::string out; };
  const Case cases[] = {
      {"Jane Doe", "Jane Doe"},
      {"\x1b[2J\aJane", "[2JJane"},
      {std::string("A\0B", 3), "AB"},
      {"A\x7f" "B", "AB"},
      {"\xc3\x89mile \xc3\x9f", "\x90mile \xe1"},           // É and ß
      {"\xe2\x95\x90\xe2\x95\x90", "\xcd\xcd"},             // box lines keep their glyphs
      {"\xe2\x98\xba", "?"},                                 // a control-range glyph stays out
      {"\xc2\x9b" "31m", "?31m"},                            // a C1 control (CSI) has no glyph
      {"caf\xc3\xa9\x1b", "caf\x82"},
      {"\x9b" "2J\x9c\x9d\x9e\x9f" "BOB", "2JBOB"},                // code page 437 bytes that are C1 controls elsewhere
      {"\xc2\xa2 \xc2\xa3", " "},                                 // ¢ and £ in UTF-8 become them: out too
      {"\x81\x82\x90\x9a", "\x81\x82\x90\x9a"},                 // the accented letters stay
      {"\xff\xfe", "\xff\xfe"},                              // not UTF-8: kept as code page 437
      {std::string(65536, 'N'), std::string(64, 'N')},      // cut to what the record holds
      {"\x1b" + std::string(70, 'M'), std::string(64, 'M')}, // cut after the control bytes go
  };
  for (const Case& c : cases) EXPECT_EQ(CleanCallerName(c.in), c.out) << c.in;
}

TEST(CallerName, BlankNames) {
  EXPECT_TRUE(NameIsBlank(""));
  EXPECT_TRUE(NameIsBlank("   "));
  EXPECT_FALSE(NameIsBlank(" a "));
  EXPECT_FALSE(NameIsBlank("?"));
}

}  // namespace
