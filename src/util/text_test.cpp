/*
 * Pins the text helpers down at their edges: empty input, missing separators, and numbers or texts
 * wider than their column. SplitAt and UpperCase change their argument, so those tests check the
 * string left behind, while UpperCaseOf must leave its argument alone.
 */
#include "util/text.h"

#include <gtest/gtest.h>

namespace {

// One SplitAt call: `before` is the returned part, `rest` what must remain in the text passed in.
struct SplitCase {
  char separator;
  std::string text;
  std::string before;
  std::string rest;
};

TEST(SplitAt, CutsAtTheFirstSeparator) {
  const SplitCase cases[] = {
      {' ', "ab cd", "ab", "cd"},
      {' ', "abcd", "", "abcd"},
      {' ', " ab", "", "ab"},
      {' ', "ab cd ef", "ab", "cd ef"},
      {',', "a,", "a", ""},
      {',', "", "", ""},
      {',', ",,x", "", ",x"},
  };
  for (const SplitCase& c : cases) {
    // SplitAt needs a string it can change, and the table is const.
    std::string text = c.text;
    EXPECT_EQ(SplitAt(c.separator, text), c.before) << '"' << c.text << '"';
    EXPECT_EQ(text, c.rest) << '"' << c.text << '"';
  }
}

TEST(UpperCase, ChangesAsciiLettersOnly) {
  // The backquote and the opening brace are the bytes just before 'a' and just after 'z', so a
  // range one too wide would show here.
  std::string text = "abz AZ 09 \x81\x84\xE1 {}`";
  UpperCase(text);
  EXPECT_EQ(text, "ABZ AZ 09 \x81\x84\xE1 {}`");
  const std::string original = "Quabbler.Usr";
  EXPECT_EQ(UpperCaseOf(original), "QUABBLER.USR");
  EXPECT_EQ(original, "Quabbler.Usr");
}

TEST(CutText, KeepsAtMostTheMaximum) {
  // Without a second argument kMaxText applies, so 300 bytes come back as 255.
  EXPECT_EQ(CutText(std::string(300, 'x')).size(), 255u);
  EXPECT_EQ(CutText("DoorNameLonger", 8), "DoorName");
  EXPECT_EQ(CutText("abc", 8), "abc");
}

TEST(LinesOf, SplitsAtLineFeedsAndKeepsALastLineWithoutOne) {
  EXPECT_EQ(LinesOf(""), std::vector<std::string>{});
  EXPECT_EQ(LinesOf("a\n"), std::vector<std::string>{"a"});
  EXPECT_EQ(LinesOf("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
}

TEST(TabFields, CutsAtTheFirstTabsAndLeavesTheRestToTheLast) {
  EXPECT_EQ(TabFields("h\tc\tname\twith tab", 3), (std::vector<std::string>{"h", "c", "name\twith tab"}));
  // Two tabs satisfy a count of 3 even with nothing after them; the line below has only one tab
  // and gives nothing.
  EXPECT_EQ(TabFields("a\t\t", 3), (std::vector<std::string>{"a", "", ""}));
  EXPECT_EQ(TabFields("a\tb", 3), std::nullopt);
  EXPECT_EQ(TabFields("whole", 1), (std::vector<std::string>{"whole"}));
}

TEST(TwoDigits, PadsOneDigit) {
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(9), "09");
  EXPECT_EQ(TwoDigits(10), "10");
  EXPECT_EQ(TwoDigits(124), "124");
  EXPECT_EQ(DecimalText(-5), "-5");
}

TEST(ScreenColumns, NumbersAlignRightAndTextsPadRightNeitherEverCut) {
  EXPECT_EQ(RightAligned(7, 3), "  7");
  // The sign takes a column: "-12" is three characters, so a width of 4 adds one space.
  EXPECT_EQ(RightAligned(-12, 4), " -12");
  EXPECT_EQ(RightAligned(12345, 3), "12345");
  EXPECT_EQ(PaddedRight("ab", 4), "ab  ");
  EXPECT_EQ(PaddedRight("", 2), "  ");
  EXPECT_EQ(PaddedRight("abcdef", 3), "abcdef");
}

}  // namespace
