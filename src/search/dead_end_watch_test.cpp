// The notice of a level that can no longer be won, on level 6's first map,
// whose bar must be shot: shots wasted at the start leave no way on.
#include "search/dead_end_watch.h"

#include <filesystem>

#include "testing/game_test_fixture.h"
#include "program/play_level.h"
#include "search/level_search.h"

namespace {

class DeadEndWatchTest : public GameTest {
 protected:
  DeadEndWatchTest() {
    LoadShippedLevels();
    CallerName = "Test Caller";
    if (!FindUser()) AddUser();
    UserRecord.ShowMessages = 0;  // the notice is shown all the same
  }

  DeadEndWatch deadEnds;

  static constexpr int16_t kLevel = 6;

  // The level set up at its start and played without critters by `keys`.
  void PlayWithoutCritters(const std::string& keys) {
    const level_search::ElapsedMs clock = [this] { return fake.elapsedMs; };
    level_search::StartLevelForSearch(run, level_search::LevelOfTable(kLevel));
    uint64_t ms = 0;
    level_search::RunCommand(run, clock, 0, ms);
    for (char key : keys) level_search::RunCommand(run, clock, key, ms);
  }
};

TEST_F(DeadEndWatchTest, TheGoalIsOutOfReachOnceTheShotsAreWasted) {
  PlayWithoutCritters("");
  EXPECT_TRUE(deadEnds.GoalStillReachable(run));
  // The three shots of the start, and the three of the pack beside it.
  PlayWithoutCritters(",,,");
  EXPECT_TRUE(deadEnds.GoalStillReachable(run));
  PlayWithoutCritters(",,,66,,,");
  ASSERT_EQ(run.Ammo, 0);
  EXPECT_FALSE(deadEnds.GoalStillReachable(run));
}

TEST_F(DeadEndWatchTest, TheTestLeavesTheGameAsItWas) {
  PlayWithoutCritters(",");
  const MapImage map = run.Map;
  const int16_t column = run.FigureColumn, row = run.FigureRow, ammo = run.Ammo, health = run.Health;
  const platform::TextScreen screen = fake.screen;
  const uint64_t now = fake.elapsedMs;
  fake.serial.sent.clear();
  ComPort = 1;
  EXPECT_TRUE(deadEnds.GoalStillReachable(run));
  EXPECT_EQ(run.Map.bytes, map.bytes);
  EXPECT_EQ(run.FigureColumn, column);
  EXPECT_EQ(run.FigureRow, row);
  EXPECT_EQ(run.Ammo, ammo);
  EXPECT_EQ(run.Health, health);
  EXPECT_EQ(ComPort, 1);
  EXPECT_EQ(UserRecord.ShowMessages, 0);
  // Nothing of the trial moves reached the caller, the screen or the clock.
  EXPECT_EQ(fake.serial.sent, "");
  EXPECT_TRUE(fake.screen.cells == screen.cells);
  EXPECT_EQ(fake.elapsedMs, now);
  // Asked again, the answer is remembered.
  EXPECT_TRUE(deadEnds.GoalStillReachable(run));
}

TEST_F(DeadEndWatchTest, TwoWatchesEachGoByWhatTheyHaveSeen) {
  PlayWithoutCritters(",,,66,,,");
  ASSERT_EQ(run.Ammo, 0);
  DeadEndWatch first, second;
  first.Start();
  second.Start();
  first.AfterMoves(run);  // the figure seen, then seen at rest
  first.AfterMoves(run);
  fake.Advance(11000);  // at rest somewhere new for over ten seconds: tested
  fake.serial.sent.clear();
  first.AfterMoves(run);
  EXPECT_EQ(Count(fake.serial.sent, kNoLongerWinnable), 1);
  // The second has not seen the figure yet: its first sights tell nothing.
  fake.serial.sent.clear();
  second.AfterMoves(run);
  second.AfterMoves(run);
  EXPECT_EQ(fake.serial.sent.find(kNoLongerWinnable), std::string::npos);
  fake.Advance(11000);
  second.AfterMoves(run);
  EXPECT_EQ(Count(fake.serial.sent, kNoLongerWinnable), 1);
}

TEST_F(DeadEndWatchTest, TheCallerIsToldAndQEndsTheLevel) {
  // Every shot into the wall behind the start, the pack beside it taken
  // between, then a step, then Q.
  uint64_t at = fake.elapsedMs + 500;
  for (char key : {',', ',', ',', '6', '6', ',', ',', ','}) {
    fake.PressKeyAt(at, static_cast<uint8_t>(key));
    at += 1500;
  }
  fake.PressKeyAt(at + 2000, '6');
  fake.PressKeyAt(at + 6000, 'q');
  fake.PressKeyAt(at + 16000, ' ');
  fake.serial.sent.clear();
  run = PlayLevel(kLevel, run.Output(), run.SysopMaps(), run.Frames, deadEnds);
  EXPECT_TRUE(run.QuitRequested);
  EXPECT_FALSE(run.LevelComplete);
  EXPECT_GE(Count(fake.serial.sent, kNoLongerWinnable), 1);
}

TEST_F(DeadEndWatchTest, NoNoticeWhileTheLevelCanBeWon) {
  uint64_t at = fake.elapsedMs + 500;
  fake.PressKeyAt(at, ',');  // one shot of three: the bar still falls to the other two
  fake.PressKeyAt(at + 4000, 'q');
  fake.PressKeyAt(at + 14000, ' ');
  fake.serial.sent.clear();
  run = PlayLevel(kLevel, run.Output(), run.SysopMaps(), run.Frames, deadEnds);
  EXPECT_EQ(fake.serial.sent.find(kNoLongerWinnable), std::string::npos);
}

}  // namespace
