/*
 * Checks the rules for callers' names: what the log-in keeps or refuses, how a board's tag and
 * alias are joined and split, and how a record name is shown. The first two tests work on strings
 * alone. The last one runs in a temporary directory, because ShownCallerName looks the tag up in
 * Boards.Ini.
 */
#include "shell/record_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(CallerNames, TheLogInCleansNamesAndRefusesWhatItCannotKeep) {
  struct Case {
    const char* typed;
    const char* name;  // empty: refused
    const char* why;
  };
  // The two alphabet cases stand on either side of the limit: 31 characters are refused, 30 kept.
  // Splitting the literal after \x9b keeps the 2 from being read as another hex digit.
  const Case cases[] = {
      {"Alice Liddell", "Alice Liddell", ""},
      {"  Alice   Liddell  ", "Alice Liddell", ""},
      {"J\xc3\xbcrgen", "J\x81rgen", ""},  // UTF-8 becomes code page 437
      {"Eve\x1b[2J\a", "Eve[2J", ""},
      {"   ", "", "A name, please."},
      {"\x1b\x07", "", "A name, please."},
      {"abcdefghijklmnopqrstuvwxyz01234", "", "At most 30 characters, please."},
      {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxyz0123", ""},
      {"[DOVE]Eve", "", "A name cannot begin with \"[\"."},
      {" [DOVE]Eve", "", "A name cannot begin with \"[\"."},
      {"BOB (Dove's Nest BBS)", "", "A name cannot hold \"(\" or \")\"."},
      {"BOB )", "", "A name cannot hold \"(\" or \")\"."},
      {"Eve\x9b" "2J", "Eve2J", ""},  // CSI of terminals that read 8-bit controls
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(LogInName(c.typed, why), c.name) << c.typed;
    EXPECT_EQ(why, c.why) << c.typed;
  }
}

TEST(CallerNames, ABoardsCallerIsThePairOfTagAndAliasAndNamesCompareWithoutCase) {
  EXPECT_EQ(BoardCallerName("DOVE", "BOB"), "[DOVE]BOB");
  // The tag and its brackets take 6 characters, so 86 are cut to 64.
  EXPECT_EQ(BoardCallerName("DOVE", std::string(80, 'x')).size(), 64u);
  std::string tag, alias;
  ASSERT_TRUE(SplitBoardCallerName("[DOVE]BOB SMITH", tag, alias));
  EXPECT_EQ(tag + "|" + alias, "DOVE|BOB SMITH");
  // In turn: no bracket, an empty tag, no closing bracket, the wrong bracket, an empty name.
  for (const char* notBoard : {"BOB", "[]BOB", "[DOVE BOB", "(DOVE)BOB", ""})
    EXPECT_FALSE(SplitBoardCallerName(notBoard, tag, alias)) << notBoard;
  EXPECT_TRUE(SameCallerName("Alice Liddell", "ALICE LIDDELL "));
  EXPECT_FALSE(SameCallerName("Alice", "Alicia"));
}

}  // namespace

#include "util/test_directory.h"

namespace {

class ShownNames : public InTemporaryDirectory {};

TEST_F(ShownNames, ABoardsCallerShowsWithTheBoardsNameAnyOtherAsItStands) {
  // DOVE's name holds an escape byte to show that board names are cleaned too; OWL has no name, so
  // its tag is shown.
  WriteBytes("Boards.Ini", "[Board DOVE]\r\nName=Dove's \x1b[2JNest\r\n[Board OWL]\r\n");
  ::chmod("Boards.Ini", 0600);
  struct Case {
    std::string record, shown;
  };
  // In the last case 58 letters and " (" fill 60 of the 64 places, leaving room for "Dove" alone.
  const Case cases[] = {
      {"[DOVE]BOB", "BOB (Dove's [2JNest)"},
      {"[dove]BOB", "BOB (Dove's [2JNest)"},
      {"[OWL]BOB", "BOB (OWL)"},             // no Name=
      {"[CROW]BOB", "BOB (CROW)"},           // a board no longer there
      {"BOB", "BOB"},
      {"EVE\x9b" "2J", "EVE2J"},            // a record kept before names lost 9Bh
      {"[OWL]EVE\x9b" "2J", "EVE2J (OWL)"},
      {"(DOVE)BOB", "<DOVE>BOB"},
      // Nobody else shows as a board's caller.
      {"BOB (Dove's [2JNest)", "BOB <Dove's [2JNest>"},
      {"[OWL]BOB (Dove's [2JNest)", "BOB <Dove's [2JNest> (OWL)"},
      {"[DOVE]" + std::string(58, 'X'), std::string(58, 'X') + " (Dove"},  // cut to the column
  };
  for (const Case& c : cases) EXPECT_EQ(ShownCallerName(c.record), c.shown) << c.record;
}

}  // namespace
