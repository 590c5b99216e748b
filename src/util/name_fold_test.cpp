#include "util/name_fold.h"

#include <gtest/gtest.h>

namespace {

TEST(FoldedName, EveryLetterWithACapitalInTheCodePageBecomesIt) {
  struct Case {
    std::string name, folded;
  };
  const Case cases[] = {
      {"Mary Lee", "MARY LEE"},
      {"MARY LEE", "MARY LEE"},
      {"az AZ 09 _-'.", "AZ AZ 09 _-'."},
      // ü é ä å ç æ ö ñ, and their capitals unchanged.
      {"\x81\x82\x84\x86\x87\x91\x94\xA4", "\x9A\x90\x8E\x8F\x80\x92\x99\xA5"},
      {"\x9A\x90\x8E\x8F\x80\x92\x99\xA5", "\x9A\x90\x8E\x8F\x80\x92\x99\xA5"},
      // â à ê ë è ï î ì ô ò û ù ÿ á í ó ú have no capital; ß, σ, φ and the
      // other symbols are no letters of a name; nor are the control range
      // and the line drawing.
      {"\x83\x85\x88\x89\x8A\x8B\x8C\x8D\x93\x95\x96\x97\x98\xA0\xA1\xA2\xA3",
       "\x83\x85\x88\x89\x8A\x8B\x8C\x8D\x93\x95\x96\x97\x98\xA0\xA1\xA2\xA3"},
      {"\xE1\xE5\xED\x01\xB3\xFF", "\xE1\xE5\xED\x01\xB3\xFF"},
      {"J\x94rg M\x81ller", "J\x99RG M\x9ALLER"},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldedName(c.name), c.folded) << c.name;
}

TEST(SameName, OneCallerWhateverTheCase) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {"Mary Lee", "MARY LEE", true},
      {"mary lee", "Mary Lee", true},
      {"J\x94rg", "J\x99RG", true},
      {"\xA4", "\xA5", true},
      {"Mary Lee", "Mary Lea", false},
      {"Mary Lee", "Mary Lee ", false},
      {"\x83", "A", false},  // â is not A
      {"\x81", "U", false},  // ü is not U
      {"", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameName(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(SameName(c.b, c.a), c.same) << c.b << " / " << c.a;
    EXPECT_EQ(FoldedName(c.a) == FoldedName(c.b), c.same) << c.a << " / " << c.b;
  }
}

}  // namespace
