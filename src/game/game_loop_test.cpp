#include "game/game_loop.h"

#include <fstream>

#include "game/figure.h"
#include "game/figure_pictures.h"
#include "testing/game_test_fixture.h"
#include "game/play_screen.h"
#include "game/shots.h"

namespace {

// A floor on row 20 and the figure standing on it at column 20.
class GameLoopTest : public GameTest {
 protected:
  GameLoopTest() {
    FillRow(run.Map, 20, CellWallDouble);
    run.Map.SetStartColumn(20);
    run.Map.SetStartRow(17);
    DrawPlayScreen(run, FigurePlace::MapStart);
    TakeSent();
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
  }

  // Virtual time spent idling (not pausing) in one game step.
  uint64_t IdledInStep() {
    const uint64_t elapsed = fake.elapsedMs, paused = fake.pausedMs;
    GameStep(run);
    return (fake.elapsedMs - elapsed) - (fake.pausedMs - paused);
  }
};

TEST_F(GameLoopTest, ThreeQuickPressesGiveTwoWalks) {
  const uint64_t now = fake.elapsedMs;
  fake.PressKeyAt(now, '6');
  fake.PressKeyAt(now + 200, '6');  // both during the first walk's animation
  fake.PressKeyAt(now + 600, '6');
  GameStep(run);
  EXPECT_EQ(run.FigureColumn, 22);
  GameStep(run);
  EXPECT_EQ(run.FigureColumn, 24);
  GameStep(run);
  EXPECT_EQ(run.FigureColumn, 24);
}

TEST_F(GameLoopTest, OnlyTheLastKeyOfABurstIsCarriedOut) {
  fake.PressKeys("66664");
  GameStep(run);
  EXPECT_EQ(run.FigureColumn, 18);
  EXPECT_FALSE(platform::Sys().KeyWaiting());
}

TEST_F(GameLoopTest, KeysStartTheirCommands) {
  struct Case {
    std::string keys;  // a NUL before a scan code is an operator's key
    int column, row, phase, ammo;
  };
  const std::vector<Case> cases = {
      {"6", 22, 17, 0, 5},  {"4", 18, 17, 0, 5},       {std::string("\0\x4D", 2), 22, 17, 0, 5},
      // A jump's start, then its first phase in the same step.
      {"9", 22, 15, 2, 5},  {"7", 18, 15, -2, 5},      {std::string("\0\x47", 2), 18, 15, -2, 5},
      {".", 20, 17, 0, 4},  {",", 20, 17, 0, 4},       {"1", 20, 17, 0, 5},
      {"3", 20, 17, 0, 5},  {"X", 20, 17, 0, 5},       {std::string("\0\x50", 2), 20, 17, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    PlaceFigure(20, 17);
    run.ClearShotSlots();
    run.Ammo = 5;
    if (c.keys.size() == 2 && c.keys[0] == '\0')
      fake.PressKey(0, static_cast<uint8_t>(c.keys[1]));
    else
      fake.PressKeys(c.keys);
    GameStep(run);
    EXPECT_EQ(run.FigureColumn, c.column);
    EXPECT_EQ(run.FigureRow, c.row);
    EXPECT_EQ(run.JumpPhase, c.phase);
    EXPECT_EQ(run.Ammo, c.ammo);
  }
}

TEST_F(GameLoopTest, ClimbKeysClimb) {
  for (int row = 10; row <= 19; ++row) Lay({"[H]"}, row, 19);
  fake.PressKey('8');
  GameStep(run);
  EXPECT_TRUE(run.OnLadder);
  EXPECT_EQ(run.FigureRow, 16);
  fake.PressKey('2');
  GameStep(run);
  EXPECT_EQ(run.FigureRow, 17);
}

TEST_F(GameLoopTest, IgnoredKeyStillRunsTheRestOfTheStep) {
  PlaceFigure(20, 10);  // in the air
  run.ShotSlots[0] = ShotSlot{40, 5, 1, ESC + "[31;1;40m-"};
  fake.PressKey('Z');
  GameStep(run);
  EXPECT_EQ(run.FigureRow, 11);
  EXPECT_EQ(run.FigureColumn, 20);
  EXPECT_GT(run.ShotSlots[0].Column, 41);
}

TEST_F(GameLoopTest, QuitSetsTheFlagAndTheStepStillRuns) {
  for (const char key : {'Q', 'q'}) {
    SCOPED_TRACE(key);
    run.QuitRequested = false;
    PlaceFigure(20, 10);
    run.ShotSlots[0] = ShotSlot{40, 5, 1, ESC + "[31;1;40m-"};
    fake.PressKey(static_cast<uint8_t>(key));
    GameStep(run);
    EXPECT_TRUE(run.QuitRequested);
    EXPECT_EQ(run.FigureRow, 11);  // fell
    EXPECT_EQ(run.ShotSlots[0].Column, 46);  // flew: five steps in the fall, one of the step's own
  }
}

TEST_F(GameLoopTest, StepOrderIsSpikesJumpFallShotsCrittersMessage) {
  // A figure on spikes: hurt first, then the message moves in the same step.
  Lay({"^^^"}, 20, 19);
  GameStep(run);
  EXPECT_EQ(run.Health, 9);
  // Two columns at the end of each of the flash's two pauses, and two more
  // at the end of the step.
  EXPECT_EQ(run.MessageColumn, 70 - 3 * 2);
}

TEST_F(GameLoopTest, StepRunsSpikesJumpShotsCrittersMessageThenTheCallWatch) {
  // Flying level over spikes: hurt first, then the jump lands on them.
  Lay({"^^^"}, 20, 19);
  run.JumpPhase = 4;
  run.ShotSlots[0] = ShotSlot{40, 5, 1, ESC + "[31;1;40m-"};
  AddCritter(1, 60, 19, 1);
  TakeSent();
  GameStep(run);
  EXPECT_EQ(run.Health, 9);
  EXPECT_EQ(run.JumpPhase, 0);
  // Fifteen shot steps in the flash and the landing, then the step's own.
  EXPECT_EQ(run.ShotSlots[0].Column, 56);
  EXPECT_EQ(run.Map.Critter(1).Column(), 61);
  const std::string sent = TakeSent();
  const std::size_t flash = sent.find(ESC + "[18;20H" + ESC + "[31;1;40m" + PictureStanding);
  const std::size_t landing = sent.find(ESC + "[18;20H" + PictureBlank);
  const std::size_t shot = sent.find(ESC + "[6;55H ");
  const std::size_t critter = sent.find(ESC + "[20;60H ");
  const std::size_t message = sent.rfind(ESC + "[23;1H" + ESC + "[0;1m" + std::string(79, ' '));
  ASSERT_NE(flash, std::string::npos);
  ASSERT_NE(landing, std::string::npos);
  ASSERT_NE(shot, std::string::npos);
  ASSERT_NE(critter, std::string::npos);
  ASSERT_NE(message, std::string::npos);
  EXPECT_LT(flash, landing);
  EXPECT_LT(landing, shot);
  EXPECT_LT(shot, critter);
  EXPECT_LT(critter, message);

  // The message line hands the clock's spot back before the call watch
  // draws the time left there.
  PlaceFigure(30, 17);  // off the spikes
  run.MessageText.clear();
  RemoteClock = false;
  LastShownSecond = -1;
  GameStep(run);
  EXPECT_TRUE(RemoteClock);
  EXPECT_NE(TakeSent().find(ESC + "[23;70H"), std::string::npos);
}

TEST_F(GameLoopTest, HelpShowsThreePagesThenRedrawsThePlayScreen) {
  WriteFile("QW9.Ans", "Page nine");
  WriteFile("QW10.Ans", "Page ten");
  WriteFile("QW11.Ans", "Page eleven");
  run.ShotSlots[0] = ShotSlot{40, 5, 1, ESC + "[31;1;40m-"};
  RemoteClock = false;
  PlaceFigure(33, 17);  // away from the map's start
  fake.PressKey('h');
  const uint64_t now = fake.elapsedMs;
  fake.PressKeyAt(now + 1000, ' ');
  fake.PressKeyAt(now + 2000, ' ');
  fake.PressKeyAt(now + 3000, ' ');
  RunKeyCommand(run, 'H');
  const std::string sent = TakeSent();
  const std::size_t nine = sent.find("Page nine"), ten = sent.find("Page ten"), eleven = sent.find("Page eleven");
  ASSERT_NE(nine, std::string::npos);
  ASSERT_NE(ten, std::string::npos);
  ASSERT_NE(eleven, std::string::npos);
  EXPECT_LT(nine, ten);
  EXPECT_LT(ten, eleven);
  EXPECT_GT(sent.rfind(ESC + "[2J"), eleven);
  EXPECT_TRUE(RemoteClock);
  EXPECT_GE(fake.elapsedMs, now + 3000);  // each page waited for its key
  EXPECT_EQ(run.FigureColumn, 33);
  EXPECT_EQ(ScreenAt(33, 17), 'O');
  // The shot in flight is back on the screen with its next move only.
  EXPECT_EQ(ScreenAt(40, 5), ' ');
  MoveShots(run);
  EXPECT_EQ(ScreenAt(41, 5), '-');
}

TEST_F(GameLoopTest, LowerCaseHShowsHelpToo) {
  fake.PressKey('h');
  fake.PressKeyAt(fake.elapsedMs + 100, ' ');
  fake.PressKeyAt(fake.elapsedMs + 200, ' ');
  fake.PressKeyAt(fake.elapsedMs + 300, ' ');
  GameStep(run);
  const std::string sent = TakeSent();
  EXPECT_NE(sent.find("QW9.Ans"), std::string::npos);  // the missing file's error line
  EXPECT_NE(sent.find("QW11.Ans"), std::string::npos);
}

TEST_F(GameLoopTest, RedrawKeyDrawsTheWholeScreenWithTheFigureWhereItIs) {
  PlaceFigure(33, 17);
  fake.PressKey('r');
  GameStep(run);
  const std::string sent = TakeSent();
  EXPECT_EQ(Count(sent, ESC + "[2J"), 1);
  EXPECT_EQ(run.FigureColumn, 33);
  EXPECT_EQ(ScreenAt(33, 17), 'O');
}

TEST_F(GameLoopTest, PlayNeverRedrawsTheWholeScreen) {
  // Critters patrolling, shots flying, walks, jumps, climbs, pickups,
  // spikes, crumbling floor and messages: all drawn in place.
  Lay({std::string(30, '=')}, 12, 30);
  Lay({"---", "", "", ""}, 16, 5);
  Lay({"+a$^^"}, 19, 50);
  for (int row = 12; row <= 19; ++row) Lay({"[H]"}, row, 25);
  run.Map.SetCell(10, 18, CellThinWall);
  AddCritter(1, 35, 11, 1, 2, 1, 2, 3);
  AddCritter(2, 60, 19, -1, 1, 1, 1, 4, 1);
  run.Ammo = 20;
  const std::string keys = "6.9,4,47.6668882226669.99.6";
  uint64_t at = fake.elapsedMs;
  for (char key : keys) fake.PressKeyAt(at += 700, static_cast<uint8_t>(key));
  TakeSent();
  // Until a while after the last key: steps in which nothing moves sleep
  // until something is due, so the steps' count says little about time.
  for (int step = 0; step < 400 && fake.elapsedMs < at + 3000; ++step) {
    GameStep(run);
    if (run.Health < 1) break;
  }
  const std::string sent = TakeSent();
  EXPECT_GT(sent.size(), 1000u);
  EXPECT_EQ(sent.find(ESC + "[2J"), std::string::npos);
  EXPECT_GT(run.CritterMoveCount, 10u);
}

TEST_F(GameLoopTest, StepInWhichNothingMovesSleepsUntilTheClocksNextSecond) {
  // No shot step's pause: the step sleeps on the input until the time left
  // next changes, in one idle.
  const uint64_t paused = fake.pausedMs;
  const int idles = fake.idleCalls;
  const uint64_t idled = IdledInStep();
  EXPECT_EQ(fake.pausedMs, paused);
  EXPECT_EQ(fake.idleCalls - idles, 1);
  EXPECT_GE(idled, 1u);
  EXPECT_LE(idled, 1000u);
  EXPECT_EQ(IdledInStep(), 1000u);

  // Anything in motion: the shot step's 50 ms, no idling.
  run.ShotSlots[0] = ShotSlot{40, 5, 1, ESC + "[31;1;40m-"};
  EXPECT_EQ(IdledInStep(), 0u);
  run.ClearShotSlots();
  PlaceFigure(20, 10);
  EXPECT_EQ(IdledInStep(), 0u);
  PlaceFigure(20, 17);
  ShowMessage(run, "Ammo!");
  EXPECT_EQ(IdledInStep(), 0u);
  run.MessageText.clear();

  // A key arriving during the sleep ends it at once and is read next step.
  GameStep(run);
  fake.PressKeyAt(fake.elapsedMs + 51, '6');
  const uint64_t before = fake.elapsedMs;
  GameStep(run);
  EXPECT_EQ(fake.elapsedMs - before, 51u);
  GameStep(run);
  EXPECT_EQ(run.FigureColumn, 22);
}

TEST_F(GameLoopTest, AStillStepWakesWhenTheNextCritterFallsDue) {
  // A critter far from the figure that has just moved: due on the first
  // tick past six ticks from its move.
  AddCritter(1, 70, 5, 1);
  CritterRecord critter = run.Map.Critter(1);
  critter.SetLastMove(TickCount());
  const int32_t moved = TickCount();
  const uint32_t moves = run.CritterMoveCount;
  GameStep(run);
  EXPECT_EQ(run.CritterMoveCount, moves);
  EXPECT_EQ(fake.MonotonicMs(), TickStartMs(moved + 6));
  GameStep(run);
  EXPECT_EQ(run.CritterMoveCount, moves + 1);
  EXPECT_EQ(run.Map.Critter(1).LastMove(), moved + 6);
}

}  // namespace
