/*
 * Drives LevelSelect with typed keys and searches what was sent for exact byte sequences. Start
 * puts the same record in UserRecord and in the user file, so SavedLevel can tell a saved change
 * from one made in memory. At, Selected, Plain and Marker build the expected sequences; as these
 * lean on LevelNumberText and MarkerRow, those two are also checked against literal values. Keys
 * are typed before LevelSelect runs, and each sequence leads out of the screen.
 */
#include "shell/level_select.h"

#include "shell/shell_test_fixture.h"
#include "shell/user_base.h"

namespace {

// Level n of these tests is titled by the built-in list: "???" from 7 on.
class LevelSelectTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WriteScreens();
  }

  void Start(int levels, int32_t current, int32_t progress = 0) {
    WriteLevels(levels);
    LoadLevels();
    CallerName = "Test Caller";
    UserRecord = UserRecordData{};
    UserRecord.Name = "Test Caller";
    UserRecord.CurrentLevel = current;
    UserRecord.Progress = progress;
    const auto bytes = EncodeUserRecord(UserRecord);
    WriteBytes(kUserBaseName, std::string(bytes.begin(), bytes.end()));
  }

  int32_t SavedLevel() {
    const std::string file = ReadBytes(kUserBaseName);
    return DecodeUserRecord(reinterpret_cast<const uint8_t*>(file.data())).CurrentLevel;
  }
};

std::string At(int column, int row) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H"; }

// The title is filled to the bar's 33 columns. A longer one would wrap the subtraction, but the
// longest built-in title has 18 characters.
std::string Selected(int level, int row) {
  const std::string title = BuiltInTitle(level);
  return At(6, row) + "\x1b[37;1;41m  > " + LevelNumberText(level) + " " + title + std::string(33 - title.size(), ' ') +
         "<  ";
}

std::string Plain(int level, int row) {
  return At(10, row) + "\x1b[0;1m" + LevelNumberText(level) + " " + BuiltInTitle(level);
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string Marker(int level) { return At(52, MarkerRow(level)) + "\x1b[0;31;47m\xFE"; }

TEST(LevelNumberText, HasAtLeastThreeDigits) {
  EXPECT_EQ(LevelNumberText(7), "007");
  EXPECT_EQ(LevelNumberText(42), "042");
  EXPECT_EQ(LevelNumberText(256), "256");
  EXPECT_EQ(LevelNumberText(1234), "1234");
}

TEST_F(LevelSelectTest, LevelOneStartsTheWindowAtLevelOneWithTheBarOnRowSix) {
  Start(20, 1);
  TypeKeys("\x1b");
  LevelSelect();
  const std::string sent = Sent();
  std::string list = "<QW4>" + At(66, 8) + "\x1b[0;30;47m001\x1b[0;1m";
  // Level 1 carries the bar and is drawn after the plain lines, so the list begins with level 2 on
  // row 7.
  list += At(10, 7) + "\x1b[0;1m002 A Little Trickier";
  EXPECT_EQ(sent.substr(0, list.size()), list);
  EXPECT_NE(sent.find(Plain(16, 21) + At(6, 6) + "\x1b[37;1;41m  > 001 A Walk In The Park" + std::string(15, ' ') +
                      "<  " + Marker(1) + At(43, 3)),
            std::string::npos);
  EXPECT_EQ(sent.find(Plain(17, 22)), std::string::npos);
  EXPECT_EQ(MarkerRow(1), 7);
  EXPECT_EQ(MarkerRow(20), 20);
}

TEST_F(LevelSelectTest, LevelTwentyStartsTheWindowAtLevelTwelveWithTheBarOnRowFourteen) {
  Start(30, 20);
  TypeKeys("\x1b");
  LevelSelect();
  const std::string sent = Sent();
  // Eight levels stand above the bar: 20 - 8 = 12 on row 6, so level 20 falls on row 14 and level
  // 27 on row 21.
  EXPECT_NE(sent.find("\x1b[0;30;47m020\x1b[0;1m" + Plain(12, 6)), std::string::npos);
  EXPECT_NE(sent.find(Plain(27, 21) + Selected(20, 14) + Marker(20)), std::string::npos);
  EXPECT_EQ(sent.find(Plain(11, 5)), std::string::npos);
}

TEST_F(LevelSelectTest, MovingTheBarRedrawsTheLineItLeftAndMovesTheMarker) {
  // With 26 levels the marker moves a row here: 7 + 91 / 26 = 10 for level 7, 7 + 104 / 26 = 11
  // for level 8.
  Start(26, 7);  // top 1, bar on row 12
  TypeKeys("2\x1b");
  LevelSelect();
  const std::string move = At(52, MarkerRow(7)) + "\x1b[47m " + At(6, 12) + "\x1b[0;1m    007 ???" + std::string(33, ' ') +
                           Selected(8, 13) + Marker(8);
  EXPECT_NE(Sent().find(move), std::string::npos);
  EXPECT_EQ(SavedLevel(), 7) << "Escape keeps the level, yet the record is saved";
}

TEST_F(LevelSelectTest, MovingDownFromRowTwentyOneScrollsBySixAndUpFromRowSixByTen) {
  Start(40, 16);  // top 8, bar on row 14; level 23 stands on row 21
  TypeKeys("22222222");  // to level 23, then 24: the window scrolls
  TypeKeys("\x1b");
  LevelSelect();
  const std::string clear = "\x1b[0m" + [] {
    std::string rows;
    for (int row = 6; row <= 21; ++row) rows += At(6, row) + std::string(44, ' ');
    return rows;
  }();
  const std::string sent = Sent();
  const std::size_t scrolled = sent.find(clear + "\x1b[0;1m" + Plain(14, 6));
  ASSERT_NE(scrolled, std::string::npos) << "top 8 + 6 = 14";
  // The marker comes twice because DrawList draws it and MoveDown draws it again after either
  // branch.
  EXPECT_NE(sent.find(Selected(24, 16) + Marker(24) + Marker(24), scrolled), std::string::npos);

  Start(40, 14);  // top 6, bar on row 14
  // Later searches start here, so the first run's output cannot satisfy them.
  const std::size_t from = Sent().size();
  TypeKeys("888888888\x1b");  // to level 6 on row 6, then 5: back by ten, not below 1
  LevelSelect();
  // Level 5 lies above top 6; 6 - 10 is raised to 1, which puts level 5 on row 10.
  EXPECT_NE(Sent(from).find(clear + "\x1b[0;1m" + Plain(1, 6)), std::string::npos);
  EXPECT_NE(Sent(from).find(At(6, 10) + "\x1b[37;1;41m  > 005 Flimsy Walls"), std::string::npos);
}

TEST_F(LevelSelectTest, TheEndsOfTheTableStopTheBar) {
  Start(3, 1);
  TypeKeys("8222222\r");
  LevelSelect();
  EXPECT_EQ(UserRecord.CurrentLevel, 3);
  EXPECT_EQ(SavedLevel(), 3);
  // EraseMarker sends this sequence, and MoveUp and MoveDown call it after their end check, so its
  // count is the number of real moves. Drawing the marker uses another colour string.
  EXPECT_EQ(Count(Sent(), "\x1b[47m "), 2u) << "only the moves from 1 to 2 and 2 to 3 happen";
}

TEST_F(LevelSelectTest, LockedLevelsRingTheBellAndOpenOnesAreChosen) {
  // Level 2 asks for progress 1 and stays locked; level 3 asks for -4, which a caller without
  // progress already meets. The first Enter rings the bell, the second takes level 3.
  WriteBytes(kLevelsFileName, "1.1 0 1\r\n2.1 1 2\r\n3.1 -4 3\r\n");
  LoadLevels();
  UserRecord.Name = "Test Caller";
  const auto bytes = EncodeUserRecord(UserRecord);
  WriteBytes(kUserBaseName, std::string(bytes.begin(), bytes.end()));
  TypeKeys("2\r2\r");
  LevelSelect();
  EXPECT_EQ(UserRecord.CurrentLevel, 3);
  const std::string sent = Sent();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 1);
  EXPECT_NE(sent.find(At(10, 7) + "\x1b[0m002 A Little Trickier"), std::string::npos) << "locked in normal intensity";
  EXPECT_NE(sent.find("\x1b[0m\x1b[2J<QW2>"), std::string::npos);
}

TEST_F(LevelSelectTest, ARecordFromALongerLevelsFileStartsAtLevelOneAndNeverPassesTheEnd) {
  Start(2, 99);
  TypeKeys("2222\r");
  LevelSelect();
  EXPECT_NE(Sent().find("\x1b[0;30;47m001"), std::string::npos);
  EXPECT_EQ(UserRecord.CurrentLevel, 2);
}

TEST_F(LevelSelectTest, ARecordFromALongerLevelsFileKeepsItsLevelOnEscape) {
  Start(2, 99);
  TypeKeys("\x1b");
  LevelSelect();
  // The screen starts at 1 but changes the record's level on Enter alone, so the save on Escape
  // writes 99 back.
  EXPECT_EQ(UserRecord.CurrentLevel, 99);
  EXPECT_EQ(SavedLevel(), 99);
}

// A level whose map the start-up could not use: the caller is told, the
// record is neither changed nor saved, and the main menu comes back.
TEST_F(LevelSelectTest, ChoosingAnUnavailableLevelSaysSoAndKeepsTheRecord) {
  Start(3, 1, 5);
  // Has to follow Start, whose LoadLevels fills the entry anew.
  LevelTable[2].Available = false;
  UserRecord.TotalScore = 77;  // not in the file: a save would write it
  // The x answers the notice's wait for a key.
  TypeKeys("2\rx");
  LevelSelect();
  EXPECT_EQ(UserRecord.CurrentLevel, 1);
  EXPECT_EQ(SavedLevel(), 1);
  const std::string file = ReadBytes(kUserBaseName);
  EXPECT_EQ(DecodeUserRecord(reinterpret_cast<const uint8_t*>(file.data())).TotalScore, 0);
  const std::string sent = Sent();
  const std::size_t told = sent.find(At(1, 23) + "\x1b[0;33;1;40mLevel 2 is not available. Press Any Key...");
  ASSERT_NE(told, std::string::npos) << sent;
  EXPECT_TRUE(sent.ends_with("\x1b[0m\x1b[2J<QW2>")) << sent;
  // No bell, because availability is tested before progress.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 0);
}

}  // namespace
