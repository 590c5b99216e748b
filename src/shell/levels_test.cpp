/*
 * Checks the levels file from the number parser up to whole files. A test that needs a file writes
 * its bytes through the fixture, calls LoadLevels and reads the globals LevelTable and LevelCount.
 * Since that state outlives one load, the tests that load several good files in a loop call
 * ResetLevelState before each.
 */
#include "shell/levels.h"

#include "shell/shell_test_fixture.h"

namespace {

class LevelsTest : public ShellTest {};

TEST(ParseLevelNumber, ReadsDecimalHexAndSignsAndGivesZeroForAnythingElse) {
  struct Case { const char* text; int16_t value; };
  // A value must fit 32 bits first; then its low 16 bits are read as a signed number. 32768 is
  // $8000 and gives -32768, 65537 is $10001 and gives 1, and -2147483648 is accepted but its low
  // half is 0. 2147483648 gives 0 for the other reason, being too large in decimal, while
  // $FFFFFFFF may use all 32 bits and gives -1.
  const Case cases[] = {
      {"0", 0},           {"42", 42},          {"+7", 7},           {"-5", -5},
      {"$1F", 31},        {"$ff", 255},        {"-$10", -16},       {"32767", 32767},
      {"32768", -32768},  {"65537", 1},        {"-32769", 32767},   // low 16 bits
      {"2147483647", -1}, {"-2147483648", 0},  {"2147483648", 0},   // beyond 32 bits
      {"$FFFFFFFF", -1},  {"$100000000", 0},
      {"", 0},            {"abc", 0},          {"12x", 0},          {"$", 0},
      {"+", 0},           {"-", 0},            {"1.5", 0},          {"$G", 0},
      {" 1 2 ", 12},      {"\t3\t", 3},        {"- 4", -4},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLevelNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(BuiltInTitle, NamesTheFirstSixLevelsAndTheRestAreUnknown) {
  EXPECT_EQ(BuiltInTitle(1), "A Walk In The Park");
  EXPECT_EQ(BuiltInTitle(2), "A Little Trickier");
  EXPECT_EQ(BuiltInTitle(3), "Pyramid of Despair");
  EXPECT_EQ(BuiltInTitle(4), "The Citadel");
  EXPECT_EQ(BuiltInTitle(5), "Flimsy Walls");
  EXPECT_EQ(BuiltInTitle(6), "Limited Ammo");
  EXPECT_EQ(BuiltInTitle(7), "???");
  EXPECT_EQ(BuiltInTitle(256), "???");
}

// One level line each: what the table holds for it.
TEST_F(LevelsTest, EachLineFormReadsAsItsThreeFields) {
  struct Case { const char* line; const char* map; int16_t required, awarded; };
  // The number of tokens decides what each one means. Two are map and awarded progress, with the
  // required progress left at 0; a single one is taken as awarded progress, so "13" gives 13 and
  // "6.1", not a number, gives 0. Whatever follows the second token is one number text whose
  // blanks are dropped: "1 2" becomes 12.
  const Case cases[] = {
      {"1.1 0 1", "1.1", 0, 1},
      {"   2.1    5     6   ", "2.1", 5, 6},          // leading, trailing, repeated spaces
      {"\t3.1\t\t7\t8\t", "3.1", 7, 8},                // tabs as separators
      {"4.1 \t 9 \t 10", "4.1", 9, 10},                // mixed
      {"5.1 11", "5.1", 0, 11},                        // two tokens: the second is awarded
      {"6.1", "", 0, 0},                               // one token: no map name
      {"13", "", 0, 13},                               // one numeric token
      {"7.1 1 1 2", "7.1", 1, 12},                     // a fourth token joins the third
      {"8.1 1 2 x", "8.1", 1, 0},                      // ... and letters spoil it
      {"ABCDEFGHIJKLMNOPQRST 1 2", "ABCDEFGHIJKL", 1, 2},  // map name cut to 12
      {"9.1 x y", "9.1", 0, 0},                        // non-numeric tokens
      {"9.2 -3 $10", "9.2", -3, 16},
  };
  for (const Case& c : cases) {
    // Each case starts from a cleared table, so a field left unset cannot pass with the value of
    // the case before.
    ResetLevelState();
    WriteBytes(kLevelsFileName, std::string(c.line) + "\r\n");
    LoadLevels();
    ASSERT_EQ(LevelCount, 1) << c.line;
    EXPECT_EQ(LevelTable[1].MapName, c.map) << c.line;
    EXPECT_EQ(LevelTable[1].RequiredProgress, c.required) << c.line;
    EXPECT_EQ(LevelTable[1].AwardedProgress, c.awarded) << c.line;
    // The title depends on the level number alone, so every line form here gets the title of level
    // 1.
    EXPECT_EQ(LevelTable[1].Title, "A Walk In The Park") << c.line;
  }
}

TEST_F(LevelsTest, BlankLinesAreNotLevelsAndDoNotShiftTheTitles) {
  // Level 2 stands on the fifth line of this file, after an empty line, one of spaces and one
  // holding a tab.
  WriteBytes(kLevelsFileName, "\r\n1.1 0 1\r\n   \r\n\t\r\n2.1 1 2\r\n\r\n3.1 2 3\r\n4.1 3 4\r\n5.1 4 5\r\n6.1 5 6\r\n\r\n7.1 6 7");
  LoadLevels();
  ASSERT_EQ(LevelCount, 7);
  EXPECT_EQ(LevelTable[2].MapName, "2.1");
  EXPECT_EQ(LevelTable[2].Title, "A Little Trickier");
  EXPECT_EQ(LevelTable[6].Title, "Limited Ammo");
  EXPECT_EQ(LevelTable[7].MapName, "7.1");  // last line without CR LF
  EXPECT_EQ(LevelTable[7].AwardedProgress, 7);
  EXPECT_EQ(LevelTable[7].Title, "???");
}

TEST_F(LevelsTest, EveryLineEndReadsTheSame) {
  struct Case { const char* what; const char* text; };
  // The last text ends in a lone byte 0x1A after the final CR LF; it must not count as a fourth
  // level.
  const Case cases[] = {
      {"CR LF", "1.1 0 1\r\n2.1 1 2\r\n3.1 2 3\r\n"},
      {"LF alone, as an editor on Linux writes it", "1.1 0 1\n2.1 1 2\n3.1 2 3\n"},
      {"CR alone", "1.1 0 1\r2.1 1 2\r3.1 2 3"},
      {"mixed, blank lines between", "1.1 0 1\n\n2.1 1 2\r\n\r\n3.1 2 3\r"},
      {"a DOS end of file", "1.1 0 1\r\n2.1 1 2\r\n3.1 2 3\r\n\x1a"},
  };
  for (const Case& c : cases) {
    ResetLevelState();
    WriteBytes(kLevelsFileName, c.text);
    LoadLevels();
    ASSERT_EQ(LevelCount, 3) << c.what;
    // In all the texts level n has map "n.1", required progress n - 1 and awarded progress n, so
    // the expected values come from the number.
    for (int level = 1; level <= 3; ++level) {
      EXPECT_EQ(LevelTable[level].MapName, std::to_string(level) + ".1") << c.what;
      EXPECT_EQ(LevelTable[level].RequiredProgress, level - 1) << c.what;
      EXPECT_EQ(LevelTable[level].AwardedProgress, level) << c.what;
    }
  }
}

TEST_F(LevelsTest, OnlyTheFirst256LevelsOf300AreRead) {
  // Slot 256 is the last of the table, so the 44 further lines must neither be counted nor replace
  // its entry.
  WriteLevels(300);
  LoadLevels();
  EXPECT_EQ(LevelCount, 256);
  EXPECT_EQ(LevelTable[256].MapName, "256.1");
}

TEST_F(LevelsTest, AFileWithoutLevelsEndsTheStartUpWithAClearMessage) {
  // The third text has 0x1A on a line of its own, which names no level either.
  for (const char* text : {"", "\r\n\r\n", "  \t \r\n\x1a\r\n"}) {
    WriteBytes(kLevelsFileName, text);
    ExpectFatal(sys, [] { LoadLevels(); }, "No Levels in Levels File \"Quabbler.Lvs\"");
    EXPECT_EQ(LevelCount, 0);
  }
}

TEST_F(LevelsTest, AMissingFileIsFatal) {
  // No levels file is written here. The caller's message names the file, while the log adds the
  // system's reason.
  ExpectFatal(sys, [] { LoadLevels(); }, "Can't Find/Open Levels File \"Quabbler.Lvs\"");
  EXPECT_EQ(LastLogMessage(), InHere("Quabbler.Lvs") + ": No such file or directory (node 0)");
}

TEST_F(LevelsTest, AFileWithoutLevelsIsNamedInTheReason) {
  WriteBytes(kLevelsFileName, "\r\n");
  ExpectFatal(sys, [] { LoadLevels(); }, "No Levels in Levels File \"Quabbler.Lvs\"");
  // The file did open this time, so the log gives its content as the reason instead of a system
  // error.
  EXPECT_EQ(LastLogMessage(), InHere("Quabbler.Lvs") + ": not one line names a level (node 0)");
}

TEST_F(LevelsTest, TheFileIsFoundWhateverTheCaseOfItsName) {
  // kLevelsFileName is in mixed case, so on a case-sensitive file system opening it as spelled
  // would miss this file.
  WriteBytes("QUABBLER.LVS", "1.1 0 0\r\n");
  LoadLevels();
  EXPECT_EQ(LevelCount, 1);
}

TEST_F(LevelsTest, PlayableLevelTakesLevelsOutsideTheTableAsLevelOne) {
  // With five levels, 5 is the last valid number and 6 the first beyond it; 0 is refused too,
  // because slot 0 holds no level.
  WriteLevels(5);
  LoadLevels();
  EXPECT_EQ(PlayableLevel(1), 1);
  EXPECT_EQ(PlayableLevel(5), 5);
  EXPECT_EQ(PlayableLevel(6), 1);
  EXPECT_EQ(PlayableLevel(0), 1);
  EXPECT_EQ(PlayableLevel(-3), 1);
  EXPECT_EQ(PlayableLevel(65537), 1);
}

}  // namespace
