/*
 * Plays single levels on a fake clock, keyboard and line, then checks three things: the bytes sent
 * to the caller, the state of the run, and the files left in the working directory. The fixture
 * writes a small level table, a menu screen and a user base of one record. A typical test calls
 * StartTestLevel, adds cells or critters to the bare map, queues its keys and only then calls
 * RunStartedLevel. That order matters, because the call returns only after the outcome box has had
 * its key, or leaves through the fake exit.
 */
#include "program/play_level.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "testing/game_test_fixture.h"
#include "door/log.h"
#include "maps/map_store.h"
#include "search/dead_end_watch.h"

namespace {

std::string Lines(int count) { return std::string(static_cast<std::size_t>(count), '\xC4'); }

// The bytes as DrawBox sends them: a cursor move before each of the six rows, the colour only
// once. Tests search for the whole string, so a single extra byte between two rows makes them
// fail.
const std::string kDeathBox = ESC + "[9;25H" + ESC + "[0;30;47m\xDA" + Lines(18) + "\xBF" + ESC +
                              "[10;25H\xB3  YOU      /---\\  \xB3" + ESC + "[11;25H\xB3  ARE      |rip|  \xB3" + ESC +
                              "[12;25H\xB3  DEAD!    |   |  \xB3" + ESC + "[13;25H\xB3 (press any key)  \xB3" + ESC +
                              "[14;25H\xC0" + Lines(18) + "\xD9";
// Each row is 28 characters wide, two borders around 26. In the mouth row that is 19 spaces, 4
// characters and 3 spaces.
const std::string kCompletionBox = ESC + "[9;25H" + ESC + "[0;30;47m\xDA" + Lines(26) + "\xBF" + ESC + "[10;25H\xB3" +
                                   std::string(26, ' ') + "\xB3" + ESC + "[11;25H\xB3 Level Complete!    oo    \xB3" +
                                   ESC + "[12;25H\xB3" + std::string(19, ' ') + "\\__/   \xB3" + ESC +
                                   "[13;25H\xB3 (press any key)          \xB3" + ESC + "[14;25H\xC0" + Lines(26) + "\xD9";

class PlayLevelTest : public GameTest {
 protected:
  PlayLevelTest() {
    LevelTable[1].MapName = "5.Map";
    LevelTable[2].MapName = "6.Map";
    // Comes back as Progress 1 in the saved record once level 1 is completed.
    LevelTable[1].AwardedProgress = 1;
    // With two levels, completing level 1 has a next level to move on to, so CurrentLevel becomes
    // 2.
    LevelCount = 2;
    WriteFile("QW2.Ans", "MAIN MENU");
    // The user base holds this one record and no other, which lets SavedRecord decode the file
    // from its first byte.
    const auto bytes = EncodeUserRecord(UserRecord);
    WriteFile("Quabbler.Usr", std::string(bytes.begin(), bytes.end()));
  }

  DeadEndWatch deadEnds;

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
  }

  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    // A file that does not exist reads as an empty string, so a search in it simply finds nothing.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  static UserRecordData SavedRecord() {
    const std::string bytes = ReadFile("Quabbler.Usr");
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(kUserRecordSize));
    return DecodeUserRecord(reinterpret_cast<const uint8_t*>(bytes.data()));
  }

  // Starts level 1, then replaces its map by a floor on row 20 with the
  // figure's start at column 20.
  void StartTestLevel() {
    // Must come before the map is changed: StartLevel builds the run anew and loads the stored map
    // over whatever was there.
    StartLevel(run, 1, deadEnds);
    run.Map = MapImage{};
    FillRow(run.Map, 20, CellWallDouble);
    run.Map.SetStartColumn(20);
    // Rows 17 to 19 lie between the start and the floor. The tests put critters on row 19, bonuses
    // on row 18 and goals on row 17.
    run.Map.SetStartRow(17);
  }

  // Plays the started level to the door's exit: its code (-1 when the
  // level returned instead).
  int ExitCodeOfRun() {
    return platform::ExitCodeOf([this] { RunStartedLevel(run, deadEnds); });
  }

  // A key for the outcome box, well after everything else.
  void PressKeyLater(uint64_t ms = 20000) { fake.PressKeyAt(fake.elapsedMs + ms, ' '); }
};

// Quitting takes the last branch of RunStartedLevel: SaveUser writes the record with its kills,
// but CompleteLevel, which books the score, is not called.
TEST_F(PlayLevelTest, QuitShowsNoBoxAndLosesTheScoreButKeepsTheKills) {
  StartTestLevel();
  run.Map.SetCell(22, 18, CellBonus);
  UserRecord.KillCounts[2] = 5;  // as if killed in this run
  fake.PressKey('6');
  fake.PressKeyAt(fake.elapsedMs + 1500, 'Q');
  RunStartedLevel(run, deadEnds);
  // The bonus did count in the run, so the zero TotalScore below shows a score dropped, not one
  // never earned.
  EXPECT_EQ(run.LevelScore, 1);
  EXPECT_TRUE(run.QuitRequested);
  EXPECT_FALSE(run.Dead);
  EXPECT_TRUE(RemoteClock);
  const std::string sent = TakeSent();
  EXPECT_EQ(sent.find("DEAD"), std::string::npos);
  EXPECT_EQ(sent.find("Level Complete"), std::string::npos);
  // Nine is the length of the text the fixture put in QW2.Ans, so the menu screen is the last
  // thing sent.
  EXPECT_EQ(sent.substr(sent.size() - 9), "MAIN MENU");
  const UserRecordData saved = SavedRecord();
  EXPECT_EQ(saved.TotalScore, 0);
  EXPECT_EQ(saved.KillCounts[2], 5);
  EXPECT_EQ(saved.CurrentLevel, 1);
  EXPECT_EQ(saved.LevelsCompleted, 0);
}

TEST_F(PlayLevelTest, LastHealthPointLostToACritterGivesTheDeathBox) {
  // Two critters can both hit within one GameStep, before RunIsOver looks at the health. It then
  // goes from 1 to -1, which is why death is tested as below 1 and not as equal to 0.
  for (const int critters : {1, 2}) {
    SCOPED_TRACE(critters);
    StartTestLevel();
    run.Health = 1;
    AddCritter(1, 22, 19, -1);  // next to the figure's legs
    // The critters start two columns either side of the figure's column 20 and move towards it.
    if (critters == 2) AddCritter(2, 18, 19, 1);
    const uint64_t answer = fake.elapsedMs + 20000;
    PressKeyLater();
    TakeSent();
    RunStartedLevel(run, deadEnds);
    EXPECT_GE(fake.elapsedMs, answer);  // the box waited for its key
    EXPECT_EQ(run.Health, critters == 1 ? 0 : -1);
    EXPECT_TRUE(run.Dead);
    const std::string sent = TakeSent();
    const std::size_t box = sent.find(kDeathBox);
    ASSERT_NE(box, std::string::npos);
    EXPECT_GT(sent.find("MAIN MENU"), box);
    EXPECT_EQ(SavedRecord().LevelsCompleted, 0);
  }
}

TEST_F(PlayLevelTest, DeathGoesBeforeCompletion) {
  StartTestLevel();
  run.Health = 1;
  // The floor becomes a row of '^' that costs health, so the same step can take the last point and
  // reach the goal.
  Lay({std::string(80, '^')}, 20);
  run.Map.SetCell(22, 17, CellGoal);
  fake.PressKey('6');
  PressKeyLater();
  RunStartedLevel(run, deadEnds);
  // Both flags stay set. Only the order of the branches in RunStartedLevel makes this a death, and
  // the level is then neither booked nor moved on from.
  EXPECT_TRUE(run.LevelComplete);
  EXPECT_TRUE(run.Dead);
  const std::string sent = TakeSent();
  EXPECT_NE(sent.find(kDeathBox), std::string::npos);
  EXPECT_EQ(sent.find("Level Complete"), std::string::npos);
  const UserRecordData saved = SavedRecord();
  EXPECT_EQ(saved.CurrentLevel, 1);
  EXPECT_EQ(saved.LevelsCompleted, 0);
}

TEST_F(PlayLevelTest, TheBookkeepingThenTheCompletionBoxAndTheSavedRecord) {
  StartTestLevel();
  run.Map.SetCell(22, 18, CellBonus);
  // One column beyond the bonus, so the figure collects its point before the goal ends the run.
  run.Map.SetCell(23, 17, CellGoal);
  fake.PressKey('6');
  fake.PressKeyAt(fake.elapsedMs + 300, 'x');  // waiting when the box comes up
  const uint64_t answer = fake.elapsedMs + 20000;
  fake.PressKeyAt(answer, ' ');
  RunStartedLevel(run, deadEnds);
  EXPECT_TRUE(run.LevelComplete);
  EXPECT_FALSE(run.Dead);
  EXPECT_GE(fake.elapsedMs, answer);  // the waiting key did not end the box
  const std::string sent = TakeSent();
  const std::size_t box = sent.find(kCompletionBox);
  ASSERT_NE(box, std::string::npos);
  EXPECT_GT(sent.find("MAIN MENU"), box);
  EXPECT_EQ(UserRecord.CurrentLevel, 2);
  const UserRecordData saved = SavedRecord();
  EXPECT_EQ(saved.CurrentLevel, 2);
  EXPECT_EQ(saved.TotalScore, 1);
  EXPECT_EQ(saved.LevelsCompleted, 1);
  EXPECT_EQ(saved.Progress, 1);
}

// No key comes: the inactivity watch ends the call while the box waits, as
// a hang-up or a board's signal would. The record and the table already
// hold what the run earned.
TEST_F(PlayLevelTest, WhatTheRunEarnedIsSavedBeforeTheBoxWaitsForItsKey) {
  // Both rounds pass the same bonus and have the same kills. The kills are saved either way, while
  // the score, the next level and the top ten entry come only with completion.
  for (const bool dies : {false, true}) {
    SCOPED_TRACE(dies ? "death box" : "completion box");
    StartTestLevel();
    run.Map.SetCell(22, 18, CellBonus);
    if (dies) {
      run.Health = 1;
      AddCritter(1, 23, 19, -1);
    } else {
      run.Map.SetCell(23, 17, CellGoal);
    }
    UserRecord.KillCounts[0] = 3;  // as if killed in this run
    fake.PressKey('6');
    EXPECT_EQ(ExitCodeOfRun(), 2);
    EXPECT_NE(TakeSent().find(dies ? kDeathBox : kCompletionBox), std::string::npos);
    const UserRecordData saved = SavedRecord();
    EXPECT_EQ(saved.KillCounts[0], 3);
    EXPECT_EQ(saved.LevelsCompleted, dies ? 0 : 1);
    EXPECT_EQ(saved.TotalScore, dies ? 0 : 1);
    EXPECT_EQ(saved.CurrentLevel, dies ? 1 : 2);
    const std::string topTen = ReadFile("TopTen.Scr");
    EXPECT_EQ(topTen.find("Test Caller") != std::string::npos, !dies);
    // Otherwise the entry from the completed round would still be found in the death round.
    // Removing a file that is not there is no error.
    std::filesystem::remove("TopTen.Scr");
    ResetUserState();  // a fresh call: the record below is the one it starts from
    UserRecord.Name = "Test Caller";
    const auto bytes = EncodeUserRecord(UserRecord);
    WriteFile("Quabbler.Usr", std::string(bytes.begin(), bytes.end()));
    // The fake clock has run on through the first round's silence, so the inactivity count has to
    // start again from now.
    LastKeyTick = TickCount();
  }
}

// A call that ends in play (a lost carrier, here) keeps the kills so far:
// the door's fatal ending saves the record first.
TEST_F(PlayLevelTest, ACallEndedInPlayKeepsItsKills) {
  // The exit leaves from inside the play loop, so RunStartedLevel never reaches its own SaveUser.
  // This hook is what writes the record.
  DoorFatalHook = SaveUserAtFatalEnd;
  StartTestLevel();
  UserRecord.KillCounts[1] = 2;  // as if killed in this run
  fake.serial.carrier = false;
  EXPECT_EQ(ExitCodeOfRun(), 2);
  EXPECT_EQ(SavedRecord().KillCounts[1], 2);
  EXPECT_EQ(SavedRecord().LevelsCompleted, 0);
}

// A top ten that cannot be written costs the caller nothing but the
// posting: the box says so, and play goes on as after any completion.
TEST_F(PlayLevelTest, ATopTenThatCannotBeWrittenIsToldUnderTheBoxAndPlayGoesOn) {
  // A directory of this name keeps a file of the same name from being created, so posting the
  // score fails.
  std::filesystem::create_directory("TopTen.Tmp");
  StartTestLevel();
  run.Map.SetCell(22, 18, CellBonus);
  run.Map.SetCell(23, 17, CellGoal);
  fake.PressKey('6');
  PressKeyLater();
  RunStartedLevel(run, deadEnds);
  const std::string sent = TakeSent();
  const std::string notice = ESC + "[15;22H" + ESC + "[0;30;47m Your score could not be posted. ";
  // Row 15 is the one right below the box, kBoxTop + 6. Searching for box and notice joined
  // together shows that nothing is sent between them.
  EXPECT_NE(sent.find(kCompletionBox + notice), std::string::npos) << sent;
  EXPECT_EQ(sent.substr(sent.size() - 9), "MAIN MENU");
  // CompleteLevel saves the record before it posts, so a failed posting leaves the completed level
  // in place.
  EXPECT_EQ(SavedRecord().LevelsCompleted, 1);
  EXPECT_FALSE(std::filesystem::exists("TopTen.Scr"));
}

// Gives the old run values that StartLevel has to clear, among them all three that would end the
// play loop after its first step.
TEST_F(PlayLevelTest, EveryRunStartsAfresh) {
  run.Health = 2;
  run.Ammo = 9;
  run.LevelScore = 4;
  run.Dead = true;
  run.QuitRequested = true;
  run.LevelComplete = true;
  run.JumpPhase = 5;
  run.OnLadder = true;
  run.MessageText = "Ouch!";
  run.ShotSlots[4].Direction = 1;
  UserRecord.CurrentLevel = 7;
  StartLevel(run, 2, deadEnds);
  EXPECT_EQ(run.Health, 10);
  EXPECT_EQ(run.Ammo, 0);
  EXPECT_EQ(run.LevelScore, 0);
  EXPECT_FALSE(run.Dead);
  EXPECT_FALSE(run.QuitRequested);
  EXPECT_FALSE(run.LevelComplete);
  EXPECT_EQ(run.JumpPhase, 0);
  EXPECT_FALSE(run.OnLadder);
  EXPECT_EQ(run.MessageText, "");
  EXPECT_EQ(run.ShotSlots[4].Direction, 0);
  EXPECT_EQ(UserRecord.CurrentLevel, 2);
  // A copy, because the LoadMap below overwrites run.Map with a fresh load to compare it with.
  const MapImage loaded = run.Map;
  LoadMap("6.Map", 1, run.Map, run.SysopMaps());
  EXPECT_TRUE(loaded.bytes == run.Map.bytes);
}

TEST_F(PlayLevelTest, PlayLevelStartsAtTheMapsStart) {
  fake.PressKeyAt(fake.elapsedMs + 10, 'Q');
  run = PlayLevel(1, run.Output(), run.SysopMaps(), run.Frames, deadEnds);
  // Loads the first map again, so that the title looked for below comes from the stored map and
  // not from where the play ended.
  LoadMap("5.Map", 1, run.Map, run.SysopMaps());
  EXPECT_TRUE(run.QuitRequested);
  EXPECT_EQ(UserRecord.CurrentLevel, 1);
  const std::string sent = TakeSent();
  EXPECT_EQ(sent.rfind(ESC + "[2J"), sent.find(ESC + "[2J"));  // one play screen
  EXPECT_NE(sent.find(run.Map.MapTitle()), std::string::npos);
}

TEST_F(PlayLevelTest, ARunIsLoggedWhenItsOutcomeIsKnownAndACarrierLostLaterIsNot) {
  // Set before the run starts, because EntryOfLevel returns a copy of the table entry and the run
  // would not see a later change.
  LevelTable[1].Title = "First";
  CallerName = "TEST CALLER";
  StartTestLevel();
  // Three seconds on the fake clock, the "Seconds: 3" of the expected entry.
  fake.PressKeyAt(fake.elapsedMs + 3000, 'Q');
  RunStartedLevel(run, deadEnds);
  const std::string log = ReadFile("Quabbler.Log");
  const std::string entry =
      "\r\nLevel Play: TEST CALLER  Node: 0  Level: 1 \"First\"  Map: 5.Map  Outcome: quit  Score: 0  Seconds: 3\r\n";
  EXPECT_EQ(log.substr(log.size() - entry.size()), entry);
  // First and last match at the same place: the run was logged once.
  EXPECT_EQ(log.find("Level Play"), log.rfind("Level Play"));
}

TEST_F(PlayLevelTest, ACallThatEndsInTheMiddleOfALevelLogsTheLevel) {
  StartTestLevel();
  fake.serial.carrier = false;
  // The exit skips LogLevelPlayed at the end of the loop, yet the level must be in the log, ahead
  // of the line with the error.
  ExitCodeOfRun();
  const std::string log = ReadFile("Quabbler.Log");
  const std::size_t level = log.find("  Outcome: call ended  Score: 0  Seconds: ");
  ASSERT_NE(level, std::string::npos) << log;
  EXPECT_LT(level, log.find("ERROR: Carrier Lost!"));
}

TEST_F(PlayLevelTest, LevelWithoutAStoredMapIsFatal) {
  // Level 2 is inside the table but names a map that is not stored. Levels 0 and -1 are outside it
  // and get an empty entry, with the same result.
  LevelTable[2].MapName = "4";
  for (const int16_t level : {int16_t{0}, int16_t{2}, int16_t{300}, int16_t{-1}}) {
    SCOPED_TRACE(level);
    // Stays -1 if PlayLevel returns instead of ending the program, and the check then fails.
    int code = -1;
    try {
      run = PlayLevel(level, run.Output(), run.SysopMaps(), run.Frames, deadEnds);
    } catch (const platform::ExitCalled& exit) {
      code = exit.code;
    }
    EXPECT_EQ(code, 2);
  }
}

}  // namespace
