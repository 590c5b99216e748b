/*
 * Drives the three menus with keys queued by TypeKeys and judges them by the bytes the caller
 * received, the levels passed to PlayLevelHook and the record in the user file. Each screen
 * written by WriteScreens shows up in the stream as its own name, such as "<QW8>", so the order of
 * the names is the order of drawing. Queued keys must also answer every wait and leave every menu
 * opened, or the call under test has nothing to end it.
 */
#include "shell/main_menu.h"

#include <regex>
#include <vector>

#include "door/status_line.h"
#include "shell/shell_test_fixture.h"
#include "shell/top_ten.h"
#include "shell/user_base.h"

namespace {

// Levels handed to the hook, in call order. It is shared by the tests, so SetUp empties it.
std::vector<int16_t> played;
// A plain function, because the hook is a function pointer and could not hold a lambda with
// captures.
void RecordPlay(int16_t level) { played.push_back(level); }

class MenuTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WriteScreens();
    WriteLevels(10);
    LoadLevels();
    UserRecord.Name = "Test Caller";
    // The file starts out with the record as it stands here; later changes to UserRecord reach it
    // only through a save.
    const auto bytes = EncodeUserRecord(UserRecord);
    WriteBytes(kUserBaseName, std::string(bytes.begin(), bytes.end()));
    played.clear();
    PlayLevelHook = RecordPlay;
  }
  void TearDown() override {
    // The hook is global, so it is cleared to keep RecordPlay from being called after this fixture
    // is gone.
    PlayLevelHook = nullptr;
    ShellTest::TearDown();
  }

  // What the caller received, less the time left that the status line
  // draws at column 70 of row 23 while RemoteClock is on.
  std::string SentWithoutClock() const {
    // The pattern takes in the cursor move after the time as well. Left in the stream, that move
    // would appear in Cursors() as one more placement by the menu.
    static const std::regex clock("\x1b\\[23;70H[0-9]{2}:[0-9]{2}:[0-9]{2}\x1b\\[[0-9]+;[0-9]+H");
    return std::regex_replace(Sent(), clock, "");
  }

  // The cursor placements of a menu, in order: "column,row" of every
  // ESC [ row ; column H in the caller's stream.
  std::vector<std::string> Cursors() const {
    // The sequence gives the row first, so the two groups are swapped below to match the order of
    // DoorGotoXY: ESC[10;24H becomes "24,10".
    static const std::regex move("\x1b\\[([0-9]+);([0-9]+)H");
    std::vector<std::string> cursors;
    const std::string sent = SentWithoutClock();
    for (auto it = std::sregex_iterator(sent.begin(), sent.end(), move); it != std::sregex_iterator(); ++it) {
      cursors.push_back((*it)[2].str() + "," + (*it)[1].str());
    }
    return cursors;
  }

  // Needs a file holding at least one whole record, which SetUp provides.
  UserRecordData FileRecord() const {
    const std::string file = ReadBytes(kUserBaseName);
    return DecodeUserRecord(reinterpret_cast<const uint8_t*>(file.data()));
  }
};

using Rows = std::vector<std::string>;

TEST_F(MenuTest, MainMenuStopsAtItsEndsAndQuitSavesTheRecord) {
  UserRecord.TotalScore = 321;  // not yet in the file
  // The literal is split because 2 is a hexadecimal digit and would otherwise join the \x1b
  // escape. The 8 and Escape leave item 1 selected, five of the seven 2s reach Quit, the other two
  // stay there and Enter quits.
  TypeKeys("8\x1b" "2222222\r");
  MainMenu();
  EXPECT_EQ(Cursors(), (Rows{"24,10", "24,10", "24,10", "24,11", "24,12", "24,13", "24,14", "24,15", "24,15",
                             "24,15"}));
  EXPECT_EQ(FileRecord().TotalScore, 321);
  // Searched in the full stream, since SentWithoutClock removes exactly this.
  EXPECT_NE(Sent().find("\x1b[23;70H"), std::string::npos) << "the time left shows in the main menu";
  EXPECT_FALSE(RemoteClock);
  EXPECT_TRUE(played.empty());
  EXPECT_EQ(SentWithoutClock().substr(0, 5), "<QW2>");
}

TEST_F(MenuTest, MainMenuHotKeysWorkInEitherCaseWithoutMovingTheSelection) {
  UserRecord.CurrentLevel = 7;
  // 2 selects the instructions, p plays, Enter opens the instructions, the first q leaves them and
  // the second quits.
  TypeKeys("2p\rqq");
  MainMenu();
  EXPECT_EQ(played, (std::vector<int16_t>{7}));
  // P plays without moving off item 2, and Enter then opens item 2.
  EXPECT_EQ(Cursors(), (Rows{"24,10", "24,11", "24,11", "15,7", "24,11"}));
  EXPECT_NE(SentWithoutClock().find("<QW8>"), std::string::npos);
}

TEST_F(MenuTest, PlayStartsTheCurrentLevelOrLevelOneForALevelTheTableLacks) {
  struct Case { int32_t current; int16_t played; };
  // SetUp writes ten levels, so 10 is the last one playable and 11 the first to fall back to level
  // 1.
  for (const Case c : {Case{1, 1}, Case{10, 10}, Case{11, 1}, Case{0, 1}, Case{65537, 1}}) {
    played.clear();
    UserRecord.CurrentLevel = c.current;
    TypeKeys("\rQ");
    MainMenu();
    EXPECT_EQ(played, (std::vector<int16_t>{c.played})) << c.current;
  }
}

TEST_F(MenuTest, PlayingAnUnavailableLevelSaysSoAndStaysInTheMenu) {
  UserRecord.CurrentLevel = 4;
  LevelTable[4].Available = false;
  // The x answers the "Press Any Key" wait; without it the Q would be used up there and the menu
  // would not end.
  TypeKeys("Px" "Q");
  MainMenu();
  EXPECT_TRUE(played.empty());
  const std::string sent = SentWithoutClock();
  const std::size_t told = sent.find("\x1b[23;1H\x1b[0;33;1;40mLevel 4 is not available. Press Any Key...");
  ASSERT_NE(told, std::string::npos) << sent;
  EXPECT_NE(sent.find("\x1b[0m\x1b[2J<QW2>", told), std::string::npos);
  EXPECT_EQ(UserRecord.CurrentLevel, 4);
}

TEST_F(MenuTest, MainMenuItemsOpenTheirScreens) {
  struct Case { const char* keys; const char* screen; };
  // Each string opens one screen, by moving and Enter or by hot key, leaves it and quits with q.
  // The options screen is left with E because Escape does nothing there.
  for (const Case c : {Case{"22\r\x1bq", "<QW4>"}, Case{"C\x1bq", "<QW4>"}, Case{"H\x1bq", "<QW6>"},
                       Case{"222\r\x1bq", "<QW6>"}, Case{"O" "Eq", "<QW3>"}, Case{"2222\rEq", "<QW3>"},
                       Case{"I\x1bq", "<QW8>"}}) {
    // The stream keeps growing across the cases, so only what is sent from here on may count for
    // this one.
    const std::size_t from = Sent().size();
    TypeKeys(c.keys);
    MainMenu();
    const std::string sent = Sent(from);
    const std::size_t screen = sent.find(c.screen);
    ASSERT_NE(screen, std::string::npos) << c.keys;
    // MainMenu also draws "<QW2>" at its start, so the redraw is searched for after the opened
    // screen.
    EXPECT_NE(sent.find("\x1b[0m\x1b[2J<QW2>", screen), std::string::npos) << c.keys;
  }
}

TEST_F(MenuTest, InstructionsWrapAroundAndSwitchColumns) {
  // x, y and z answer the waits after the topic's three pages, and E then leaves the menu.
  TypeKeys("8" "2" "2" "6" "4" "4" "2" "2" "\r" "xyz" "E");
  InstructionMenu();
  // 1 -8-> 4 -2-> 1 -2-> 2 -6-> 4 -4-> 2 -4-> 4 -2-> 1 -2-> 2 -Enter-> topic 2
  EXPECT_EQ(Cursors(), (Rows{"15,7", "50,15", "15,7", "15,15", "50,15", "15,15", "50,15", "15,7", "15,15", "15,15"}));
  EXPECT_NE(SentWithoutClock().find("<QW12><QW13><QW14><QW8>"), std::string::npos);
}

TEST_F(MenuTest, ATopicShowsItsThreePagesAndKeepsTheSelectedItem) {
  // 6 moves to item 3, then the hot key m opens topic 2 while item 3 stays selected.
  TypeKeys("6" "m" "xyz" "E");
  InstructionMenu();
  const std::string sent = SentWithoutClock();
  const std::size_t topic = sent.find("<QW12>");
  ASSERT_NE(topic, std::string::npos);
  // The cursor move right after the redrawn menu goes to row 7, column 50, which is item 3.
  EXPECT_EQ(sent.find("<QW12><QW13><QW14><QW8>\x1b[7;50H"), topic);
  EXPECT_EQ(Cursors(), (Rows{"15,7", "50,7", "50,7"}));
  EXPECT_TRUE(sent.ends_with("\x1b[0m\x1b[2J<QW2>"));
}

TEST_F(MenuTest, EnterOnTheTopicsAndTheFourthItem) {
  // Enter opens topic 1, 6 and Enter open topic 3, then 2 and Enter leave through item 4; topic 2
  // is passed by.
  TypeKeys("\r" "abc" "6\r" "abc" "2\r");
  InstructionMenu();
  const std::string sent = SentWithoutClock();
  const std::size_t first = sent.find("<QW9><QW10><QW11><QW8>");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(sent.find("<QW15><QW16><QW17><QW8>", first), std::string::npos);
  EXPECT_EQ(sent.find("<QW12>"), std::string::npos);
}

TEST_F(MenuTest, EscapeEndsTheInstructionsAndScoresMenus) {
  for (const char* keys : {"\x1b", "E", "Q", "q"}) {
    const std::size_t from = Sent().size();
    TypeKeys(keys);
    InstructionMenu();
    EXPECT_TRUE(Sent(from).ends_with("\xB3\x1b[0m\x1b[2J<QW2>")) << keys;
  }
  for (const char* keys : {"\x1b", "e", "Q", "22\r"}) {
    // Set for each round, as the main menu would have it, so the check below shows it on after the
    // menu ends.
    RemoteClock = true;
    const std::size_t from = Sent().size();
    TypeKeys(keys);
    ScoreMenu();
    EXPECT_TRUE(Sent(from).ends_with("\xB3\x1b[0m\x1b[2J<QW2>")) << keys;
    EXPECT_TRUE(RemoteClock);
  }
}

TEST_F(MenuTest, ScoresMenuShowsTheTableAndTheStatisticsWithTheClockOff) {
  RemoteClock = true;
  // Table and statistics are each opened twice, first by hot key and then by Enter, with an x to
  // leave each. From item 2 the last moves go to 3, stay at 3 and return to 2, which is row 15.
  TypeKeys("s" "x" "Y" "x" "\r" "x" "2\r" "x" "2" "2" "8" "\x1b");
  ScoreMenu();
  const std::string sent = Sent();
  EXPECT_EQ(sent.find("\x1b[23;70H"), std::string::npos) << "RemoteClock is off in the scores menu";
  EXPECT_EQ(sent.substr(0, 5), "<QW6>");
  const std::size_t table = sent.find("<QW5>");
  const std::size_t stats = sent.find("<QW7>", table);
  const std::size_t table2 = sent.find("<QW5>", stats);
  const std::size_t stats2 = sent.find("<QW7>", table2);
  // Checking the last search is enough: one that fails gives npos, and a search starting at npos
  // fails too.
  ASSERT_NE(stats2, std::string::npos);
  EXPECT_EQ(Cursors().back(), "30,15") << "2, 2, 8 from item 2 without wrapping";
}

}  // namespace
