#include "game/critters.h"

#include "game/figure.h"
#include "testing/game_test_fixture.h"
#include "game/play_screen.h"

namespace {

// A platform on row 11 from column 10 to 30, the floor on row 20, and the
// figure out of the way on the floor at the right.
class CrittersTest : public GameTest {
 protected:
  CrittersTest() {
    FillRow(run.Map, 20, CellWallDouble);
    Lay({std::string(21, '=')}, 11, 10);
    PlaceFigure(70, 17);
    TakeSent();
  }

  // Lets every critter become due again and runs one critter pass.
  void MoveDue() {
    for (int i = 0; i < 6; ++i) AdvanceToNextTick();
    MoveCritters(run);
  }
};

TEST_F(CrittersTest, DueCritterMovesOneStepAndRedrawsItself) {
  AddCritter(1, 15, 10, 1).SetBlank(".");
  MoveCritters(run);
  EXPECT_EQ(run.Map.Critter(1).Column(), 16);
  EXPECT_EQ(run.Map.Critter(1).LastMove(), TickCount());
  EXPECT_EQ(TakeSent(), ESC + "[11;15H." + ESC + "[11;16HM" + ESC + "[0m");
  EXPECT_EQ(ScreenAt(16, 10), 'M');
}

// The map keeps a picture's rows apart with LF and backspaces, as the
// compiler of maps/ writes them; the caller gets no LF, which a board would
// turn into CR LF and so draw the lower row at the screen's left edge.
TEST_F(CrittersTest, TallCritterMovesDownARowWithoutALineFeed) {
  CritterRecord critter = AddCritter(1, 15, 9, 1, 2, 2);
  critter.SetPicture("AB\n\b\bCD");
  critter.SetBlank("  \n\b\b  ");
  MoveCritters(run);
  EXPECT_EQ(TakeSent(), ESC + "[10;15H  " + ESC + "[B\b\b  " + ESC + "[10;16HAB" + ESC + "[B\b\bCD" + ESC + "[0m");
  EXPECT_EQ(ScreenAt(16, 9), 'A');
  EXPECT_EQ(ScreenAt(17, 9), 'B');
  EXPECT_EQ(ScreenAt(16, 10), 'C');
  EXPECT_EQ(ScreenAt(17, 10), 'D');
  EXPECT_EQ(ScreenAt(15, 10), ' ');
}

TEST_F(CrittersTest, CritterMovesAtMostOncePerSixTicks) {
  AddCritter(1, 15, 10, 1);
  MoveCritters(run);
  for (int tick = 1; tick <= 5; ++tick) {
    AdvanceToNextTick();
    MoveCritters(run);
    EXPECT_EQ(run.Map.Critter(1).Column(), 16) << "after " << tick << " ticks";
  }
  AdvanceToNextTick();
  MoveCritters(run);
  EXPECT_EQ(run.Map.Critter(1).Column(), 17);

  // A last move "after" now means the count passed midnight: due at once.
  run.Map.Critter(1).SetLastMove(TickCount() + 1000);
  MoveCritters(run);
  EXPECT_EQ(run.Map.Critter(1).Column(), 18);
}

TEST_F(CrittersTest, CritterReversesInsteadOfAMoveItMayNotMake) {
  struct Case {
    const char* name;
    int column, row, step, width;
    bool lowGround;  // no floor; ground on row 19 from column 35 to 40
  };
  const std::vector<Case> cases = {
      {"wall ahead", 17, 10, 1, 1, false},
      {"another critter ahead", 23, 10, 1, 1, false},
      {"end of the platform", 30, 10, 1, 1, false},
      {"wide critter at the end of the platform", 29, 10, 1, 2, false},
      {"left end of the platform", 10, 10, -1, 1, false},
      {"left edge of the map", 1, 19, -1, 1, false},
      {"column 80 is out of bounds", 79, 19, 1, 1, false},
      {"wide critter against column 80", 77, 19, 2, 2, false},
      {"ledge just above the bottom row", 40, 18, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.Map = MapImage{};
    FillRow(run.Map, 20, CellWallDouble);
    Lay({std::string(21, '=')}, 11, 10);
    if (c.lowGround) {
      FillRow(run.Map, 20, CellEmpty);
      Lay({"======"}, 19, 35);
    }
    run.Map.SetCell(18, 10, CellWallDouble);
    AddCritter(2, 24, 10, 0);  // stands still
    AddCritter(1, c.column, c.row, c.step, c.width);
    run.CritterMoveCount = 0;
    MoveCritters(run);
    EXPECT_EQ(run.Map.Critter(1).Column(), c.column);
    EXPECT_EQ(run.Map.Critter(1).Step(), -c.step);
    EXPECT_EQ(run.CritterMoveCount, 2u);
    MoveDue();
    EXPECT_EQ(run.Map.Critter(1).Column(), c.column - c.step) << "walks back";
  }
}

TEST_F(CrittersTest, AnotherCritterIsNoGround) {
  AddCritter(2, 20, 10, 0, 3);  // stands still on the platform
  AddCritter(1, 21, 9, 1);      // on top of it
  MoveCritters(run);
  EXPECT_EQ(run.Map.Critter(2).Column(), 20);
  EXPECT_EQ(run.Map.Critter(1).Column(), 21);
  EXPECT_EQ(run.Map.Critter(1).Step(), -1);
}

TEST_F(CrittersTest, CritterUnderTheFeetCarriesTheFigureAndWalksOnWithoutHurtingIt) {
  PlaceFigure(20, 7);  // feet on row 10, where the critter walks
  AddCritter(1, 19, 10, 1, 3);
  FallStep(run);
  EXPECT_EQ(run.FigureRow, 7);
  MoveCritters(run);
  EXPECT_EQ(run.Map.Critter(1).Column(), 20);
  EXPECT_EQ(run.Health, 10);
  FallStep(run);
  EXPECT_EQ(run.FigureRow, 7);
}

TEST_F(CrittersTest, CritterOnTheTwoBottomRowsNeedsNoGround) {
  FillRow(run.Map, 20, CellEmpty);
  AddCritter(1, 40, 19, 1);
  AddCritter(2, 50, 20, -1);
  AddCritter(3, 60, 17, 1, 1, 2);  // bottom row 18: needs ground on row 19
  MoveCritters(run);
  EXPECT_EQ(run.Map.Critter(1).Column(), 41);
  EXPECT_EQ(run.Map.Critter(2).Column(), 49);
  EXPECT_EQ(run.Map.Critter(3).Column(), 60);
}

TEST_F(CrittersTest, ObjectsAndLaddersAreGroundAndObstacles) {
  Lay({"+[H]"}, 11, 31);
  AddCritter(1, 30, 10, 1);
  MoveCritters(run);
  EXPECT_EQ(run.Map.Critter(1).Column(), 31);  // the health pack carries it
  run.Map.SetCell(32, 10, CellAmmo);
  MoveDue();
  EXPECT_EQ(run.Map.Critter(1).Column(), 31);
  EXPECT_EQ(run.Map.Critter(1).Step(), -1);
}

TEST_F(CrittersTest, CritterRunningIntoTheFigureHurtsItAndTurnsAway) {
  PlaceFigure(20, 8);  // covers columns 19 to 21, rows 8 to 10
  AddCritter(1, 17, 10, 1);
  MoveCritters(run);
  EXPECT_EQ(run.Map.Critter(1).Column(), 18);
  EXPECT_EQ(run.Health, 10);
  MoveDue();  // its next step would touch the figure
  EXPECT_EQ(run.Health, 9);
  EXPECT_EQ(run.MessageText, "Ouch!");
  EXPECT_EQ(run.Map.Critter(1).Column(), 18);
  EXPECT_EQ(run.Map.Critter(1).Step(), -1);
  EXPECT_NE(TakeSent().find(ESC + "[22;10H" + ESC + "[0;32;47m" + std::string(9, '\xFE') + "\xFA"),
            std::string::npos);
  // Its clock was set as the move began: the half second of the flash has
  // made it due again at once.
  MoveCritters(run);
  EXPECT_EQ(run.Map.Critter(1).Column(), 17);
  EXPECT_EQ(run.Health, 9);
}

TEST_F(CrittersTest, CritterTouchingFromTheRightAndFromAboveHurtsToo) {
  PlaceFigure(20, 8);
  AddCritter(1, 22, 10, -1);
  MoveCritters(run);
  EXPECT_EQ(run.Health, 9);
  AddCritter(2, 21, 5, -1, 1, 3);  // bottom row 7 is just above the head: no touch
  Lay({"=="}, 8, 20);
  MoveCritters(run);
  EXPECT_EQ(run.Health, 9);
  EXPECT_EQ(run.Map.Critter(2).Column(), 20);
}

TEST_F(CrittersTest, PursuerLevelWithTheFigureTurnsBackTowardIt) {
  PlaceFigure(20, 8);
  AddCritter(1, 18, 8, 1, 1, 3, 1, 1, 1);  // rows 8 to 10: level with the head
  MoveCritters(run);
  EXPECT_EQ(run.Health, 9);
  EXPECT_EQ(run.Map.Critter(1).Step(), -1);
  MoveDue();  // refuses to move away from the figure
  EXPECT_EQ(run.Map.Critter(1).Column(), 18);
  EXPECT_EQ(run.Map.Critter(1).Step(), 1);
  EXPECT_EQ(run.Health, 9);
  MoveDue();
  EXPECT_EQ(run.Health, 8);

  // Not level with the head: it patrols like any other.
  PlaceFigure(20, 13);
  MoveDue();
  EXPECT_EQ(run.Map.Critter(1).Column(), 17);
}

TEST_F(CrittersTest, PursuerIsLevelWhileTheHeadIsWithinItsRows) {
  struct Case {
    int headRow;
    bool level;
  };
  // The critter covers rows 9 and 10.
  const std::vector<Case> cases = {{8, false}, {9, true}, {10, true}, {11, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headRow);
    PlaceFigure(12, c.headRow);  // to its left, out of reach
    AddCritter(1, 25, 9, 1, 1, 2, 1, 1, 1);  // walking away from the figure
    MoveCritters(run);
    EXPECT_EQ(run.Map.Critter(1).Column(), c.level ? 25 : 26);
    EXPECT_EQ(run.Map.Critter(1).Step(), c.level ? -1 : 1);
    EXPECT_EQ(run.Health, 10);
  }
}

TEST_F(CrittersTest, PursuerOnTheOtherSideAlsoTurns) {
  PlaceFigure(20, 8);
  AddCritter(1, 25, 8, 1, 1, 3, 1, 1, 1);
  MoveCritters(run);
  EXPECT_EQ(run.Map.Critter(1).Column(), 25);
  EXPECT_EQ(run.Map.Critter(1).Step(), -1);
  MoveDue();
  EXPECT_EQ(run.Map.Critter(1).Column(), 24);
}

TEST_F(CrittersTest, NoCritterMovesWhileAKeyWaits) {
  AddCritter(1, 15, 10, 1);
  AddCritter(2, 25, 10, -1);
  fake.PressKey('6');
  MoveCritters(run);
  EXPECT_EQ(run.Map.Critter(1).Column(), 15);
  EXPECT_EQ(run.Map.Critter(2).Column(), 25);
  EXPECT_EQ(TakeSent(), "");
  platform::Sys().ReadKey();
  MoveCritters(run);  // still due
  EXPECT_EQ(run.Map.Critter(1).Column(), 16);
  EXPECT_EQ(run.Map.Critter(2).Column(), 24);
}

TEST_F(CrittersTest, LinePacingWaitsTwoTicksOnlyWithASerialPort) {
  struct Case {
    const char* name;
    uint8_t linePacing;
    int port;
    bool keyWaiting;
    bool waits;
  };
  const std::vector<Case> cases = {
      {"pacing with a caller on line", 1, 1, false, true},
      {"pacing in a local run", 1, 0, false, false},
      {"no pacing", 0, 1, false, false},
      {"a key is waiting", 1, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.Settings().linePacing = c.linePacing == 1;
    ComPort = c.port;
    if (c.keyWaiting) fake.PressKey('x');
    fake.serial.calls.clear();
    AdvanceToNextTick();
    const int32_t before = TickCount();
    const uint64_t start = fake.elapsedMs;
    MoveCritters(run);
    EXPECT_EQ(TickCount() - before, c.waits ? 2 : 0);
    if (!c.waits) {
      EXPECT_EQ(fake.elapsedMs, start);
    }
    EXPECT_EQ(!fake.serial.calls.empty(), c.waits);  // the output drained first
    if (c.keyWaiting) platform::Sys().ReadKey();
  }
}

TEST_F(CrittersTest, CritterShotWhileItHurtsTheFigureIsNotDrawnAgain) {
  PlaceFigure(20, 8);
  AddCritter(1, 18, 10, 1);
  run.ShotSlots[0] = ShotSlot{16, 10, 1, ESC + "[31;1;40m-"};
  MoveCritters(run);
  EXPECT_EQ(run.Health, 9);
  EXPECT_FALSE(run.Map.Critter(1).Present());
  const std::string sent = TakeSent();
  EXPECT_EQ(sent.find(ESC + "[11;0H"), std::string::npos);
  EXPECT_EQ(sent.find(ESC + "[11;18HM"), std::string::npos);
  EXPECT_EQ(UserRecord.KillCounts[0], 1);
}

}  // namespace
