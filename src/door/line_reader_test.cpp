/*
 * Feeds key bytes one at a time to a LineEditor and checks the text it keeps, the echo it appends
 * and the step it reports. The table gives each case a fresh editor, while the last test keeps one
 * across calls, because a CR changes how the next LF is taken.
 */
#include "door/line_reader.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

struct Case {
  std::string keys;
  std::size_t max;
  bool hidden;
  const char* text;  // the line at its end
  const char* echo;  // all that was shown
  bool entered;
};

TEST(LineEditor, KeepsTheLineWithinItsLengthWithoutControlsAndShowsNothingHidden) {
  // The s suffix keeps the bytes after \x00, where a plain literal would end. In the third case \b
  // removes the x, leaving Bob, and three DELs empty the line before Al.
  const Case cases[] = {
      {"Bob\r", 30, false, "Bob", "Bob", true},
      {"Bob\n", 30, false, "Bob", "Bob", true},
      {"Bx\bob\x7f\x7f\x7f" "Al\r", 30, false, "Al", "Bx\b \bob\b \b\b \b\b \bAl", true},
      {"\b\bA\r", 30, false, "A", "A", true},
      {"abcdef\r", 4, false, "abcd", "abcd", true},
      {"a\x1b[A\x00\x48\x07\xff" "b\r"s, 30, false, "a[AHb", "a[AHb", true},
      {"\x81\x94rgen\r", 30, false, "\x81\x94rgen", "\x81\x94rgen", true},
      {"Eve\x9b" "2J\x9f\r", 30, false, "Eve2J", "Eve2J", true},  // no 8-bit CSI echoed
      {"se\x9b\r", 30, true, "se\x9b", "", true},                   // a password takes any byte
      {"secret\b!\r", 30, true, "secre!", "", true},
      {"half", 30, false, "half", "half", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.c_str());
    LineEditor editor(c.max, c.hidden);
    std::string echo;
    bool entered = false;
    for (const char key : c.keys)
      if (editor.Feed(static_cast<uint8_t>(key), echo) == LineEditor::Step::Entered) entered = true;
    EXPECT_EQ(editor.Text(), c.text);
    EXPECT_EQ(echo, c.echo);
    EXPECT_EQ(entered, c.entered);
  }
}

TEST(LineEditor, TheLfOfACrLfIsNoSecondLine) {
  LineEditor editor(10, false);
  std::string echo;
  EXPECT_EQ(editor.Feed('\r', echo), LineEditor::Step::Entered);
  // Just one LF is swallowed per CR, so the next ends a line again.
  EXPECT_EQ(editor.Feed('\n', echo), LineEditor::Step::Editing);
  EXPECT_EQ(editor.Feed('\n', echo), LineEditor::Step::Entered);
}

}  // namespace
