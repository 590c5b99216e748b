/*
 * Checks the options screen by the exact bytes it draws and by where the toggles end up: in
 * UserRecord, in the user file or nowhere. SetUp stores a record in the file first, so a test can
 * tell a save from a change in memory by comparing the two.
 */
#include "shell/options_screen.h"

#include "door/status_line.h"
#include "shell/shell_test_fixture.h"
#include "shell/user_base.h"

namespace {

// Takes column before row like the door's own calls, while the sequence has the row first: At(17,
// 8) is ESC[8;17H.
std::string At(int column, int row) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H"; }
// Must match the mark colour in options_screen.cpp byte for byte.
constexpr const char* kRed = "\x1b[31;1;40m";

class OptionsScreenTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WriteScreens();
    UserRecord.Name = "Test Caller";
    SaveFile(UserRecord);
  }

  static void SaveFile(const UserRecordData& record) {
    const auto bytes = EncodeUserRecord(record);
    WriteBytes(kUserBaseName, std::string(bytes.begin(), bytes.end()));
  }

  static UserRecordData FileRecord() {
    const std::string file = ReadBytes(kUserBaseName);
    return DecodeUserRecord(reinterpret_cast<const uint8_t*>(file.data()));
  }
};

TEST_F(OptionsScreenTest, ANewCallerSeesTheThreeMarksInColumnSeventeen) {
  TypeKeys("E");
  OptionsScreen();
  // A fresh record has the first two options on and LinePacing 0, which all mark column 17. The
  // colour follows the first cursor move because it is sent as part of that mark's text.
  const std::string start = "<QW3>" + At(17, 8) + kRed + "X" + At(17, 12) + "X" + At(17, 16) + "X" + At(29, 17) +
                            "\x1b[0m" + At(43, 16);
  EXPECT_EQ(Sent().substr(0, start.size()), start);
  EXPECT_NE(Sent().find("\x1b[0m\x1b[2J<QW2>"), std::string::npos);
  EXPECT_TRUE(RemoteClock);
}

TEST_F(OptionsScreenTest, TheMarksFollowTheRecordGarbageBytesCountingAsOn) {
  // LinePacing is marked the other way round, so its 1 goes to column 28, as does FirstOption's 0;
  // the 9 counts as on.
  UserRecord.FirstOption = 0;
  UserRecord.ShowMessages = 9;
  UserRecord.LinePacing = 1;
  TypeKeys("E");
  OptionsScreen();
  EXPECT_TRUE(Sent().starts_with("<QW3>" + At(28, 8) + kRed + "X" + At(17, 12) + "X" + At(28, 16) + "X"));
}

TEST_F(OptionsScreenTest, TogglesMoveTheMarksOnlyAcceptKeepsThem) {
  UserRecord.ShowMessages = 9;
  TypeKeys("SMTA");
  OptionsScreen();
  // A toggle sends the colour, a blank over the old mark and an X in the other column.
  const std::string toggles = std::string(kRed) + At(17, 8) + " " + At(28, 8) + "X";
  const std::string messages = std::string(kRed) + At(17, 12) + " " + At(28, 12) + "X";
  const std::string pacing = std::string(kRed) + At(17, 16) + " " + At(28, 16) + "X";
  const std::string sent = Sent();
  const std::size_t first = sent.find(toggles);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(sent.find(messages, first), std::string::npos);
  EXPECT_NE(sent.find(pacing, first), std::string::npos);
  EXPECT_EQ(UserRecord.FirstOption, 0);
  // The 9 was on, so one toggle makes it 0.
  EXPECT_EQ(UserRecord.ShowMessages, 0);
  EXPECT_EQ(UserRecord.LinePacing, 1);
  EXPECT_EQ(FileRecord(), UserRecord);
}

TEST_F(OptionsScreenTest, TogglingLinePacingBackDrawsTheMarkInColumnSeventeen) {
  UserRecord.LinePacing = 1;
  TypeKeys("TE");
  OptionsScreen();
  // Going back to 0 writes column 17 first here too, so the X comes before the blank.
  EXPECT_NE(Sent().find(std::string(kRed) + At(17, 16) + "X" + At(28, 16) + " "), std::string::npos);
  EXPECT_EQ(UserRecord.LinePacing, 1) << "left without accepting";
}

TEST_F(OptionsScreenTest, TogglingTwiceAndAcceptingLeavesTheRecordButSavesIt) {
  // The toggles cancel out, so this score is what shows that Accept saves the record even when no
  // option has changed.
  UserRecord.TotalScore = 77;  // not yet in the file
  const UserRecordData before = UserRecord;
  // Two toggles restore a byte that was 0 or 1; another non-zero value would come back as 1.
  TypeKeys("SSmmttA");
  OptionsScreen();
  EXPECT_EQ(UserRecord, before);
  EXPECT_EQ(FileRecord(), before);
}

TEST_F(OptionsScreenTest, LeavingWithEOrItemFiveDiscardsTheToggles) {
  // The first string leaves by hot key, the second moves from item 1 to item 5 and presses Enter.
  for (const char* keys : {"SMTE", "SMT2222\r"}) {
    UserRecord.TotalScore = 77;  // not in the file: nothing may save it
    const UserRecordData before = UserRecord;
    const std::string file = ReadBytes(kUserBaseName);
    TypeKeys(keys);
    OptionsScreen();
    EXPECT_EQ(UserRecord, before) << keys;
    // The whole file is compared, so a save of the score alone would be noticed as well.
    EXPECT_EQ(ReadBytes(kUserBaseName), file) << keys;
  }
}

TEST_F(OptionsScreenTest, EnterOnTheFirstThreeItemsTogglesAndStays) {
  TypeKeys("\r2\r2\r2\r");  // items 1 to 3 toggle, item 4 accepts
  OptionsScreen();
  EXPECT_EQ(UserRecord.FirstOption, 0);
  EXPECT_EQ(UserRecord.ShowMessages, 0);
  EXPECT_EQ(UserRecord.LinePacing, 1);
  EXPECT_EQ(FileRecord(), UserRecord);
  const std::string sent = Sent();
  // After each toggle the cursor comes back to the same item.
  EXPECT_NE(sent.find(At(28, 8) + "X" + At(43, 16)), std::string::npos);
  EXPECT_NE(sent.find(At(28, 12) + "X" + At(43, 17)), std::string::npos);
  EXPECT_NE(sent.find(At(28, 16) + "X" + At(43, 18)), std::string::npos);
}

TEST_F(OptionsScreenTest, EscapeAndQDoNotLeaveAndTheClockIsOffMeanwhile) {
  RemoteClock = true;
  TypeKeys("\x1bq8E", 3000);
  OptionsScreen();
  const std::string sent = Sent();
  EXPECT_EQ(sent.find("\x1b[23;70H"), std::string::npos) << "the time left is never drawn into the screen";
  std::size_t cursors = 0;
  // The cursor is placed once before each key is read, so the four keys give four placements, and
  // E ends the loop before a fifth.
  for (std::size_t at = sent.find(At(43, 16)); at != std::string::npos; at = sent.find(At(43, 16), at + 1)) ++cursors;
  EXPECT_EQ(cursors, 4u) << "Escape, Q and 8 on item 1 keep the screen on item 1";
  EXPECT_TRUE(RemoteClock);
}

}  // namespace
