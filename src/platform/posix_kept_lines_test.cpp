/*
 * Runs WrapBetweenWords over a table of lines and widths and compares the rows it returns, naming
 * the line and width of each mismatch.
 */
#include "platform/posix_kept_lines.h"

#include <gtest/gtest.h>

namespace {

using platform::WrapBetweenWords;
using Rows = std::vector<std::string>;

TEST(WrapBetweenWords, BreaksAtBlanksAndCutsOnlyAWordLongerThanARow) {
  // In "one two three" the blank at index 7 can end a row of width 7, because the blank itself is
  // dropped.
  const struct {
    std::string line;
    std::size_t width;
    Rows rows;
  } cases[] = {
      {"short", 10, {"short"}},
      {"", 10, {""}},
      {"exactly10!", 10, {"exactly10!"}},
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 8, {"one two", "three"}},
      {"one   two", 4, {"one", "two"}},
      {"socket:<fd> or tcp:<host>:<port> for a socket", 20, {"socket:<fd> or", "tcp:<host>:<port>", "for a socket"}},
      {"abcdefghijklmnop", 5, {"abcde", "fghij", "klmno", "p"}},
      {"a abcdefghij", 5, {"a", "abcde", "fghij"}},
      {"the whole line", 0, {"the whole line"}},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapBetweenWords(c.line, c.width), c.rows) << c.line << " / " << c.width;
}

}  // namespace
