#include "game/figure.h"

#include "door/output.h"
#include "game/collision.h"
#include "game/figure_pictures.h"
#include "game/game_loop.h"
#include "testing/game_test_fixture.h"
#include "game/play_screen.h"

namespace {

// A figure on a floor: the map's row 20 is wall, so a head on row 17 stands.
class FigureTest : public GameTest {
 protected:
  FigureTest() {
    FillRow(InPlay().Map, 20, CellWallDouble);
    InPlay().Map.SetStartColumn(10);
    InPlay().Map.SetStartRow(17);
    DrawPlayScreen(FigurePlace::MapStart);
    TakeSent();
    fake.pauses.clear();
  }

  uint64_t PausedMsSince(std::size_t from) const {
    uint64_t ms = 0;
    for (std::size_t i = from; i < fake.pauses.size(); ++i) ms += fake.pauses[i];
    return ms;
  }

  // Runs a jump from its key command until it has ended.
  void RunJump(bool right) {
    right ? JumpRight() : JumpLeft();
    for (int step = 0; step < 20 && InPlay().JumpPhase != 0; ++step) ContinueJump();
  }

  std::vector<std::string> Standing() const { return {" O ", "/\xB3\\", "/ \\"}; }
};

// --- Walking -----------------------------------------------------------------

TEST_F(FigureTest, WalkMovesTwoColumnsOneOrNoneByTheWallAhead) {
  struct Case {
    const char* name;
    int wallColumn;  // 0: no wall
    int expected;
  };
  const std::vector<Case> cases = {
      {"free way", 0, 12},
      {"wall one column further", 13, 11},
      {"wall right next to the figure", 12, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InPlay().Map = MapImage{};
    FillRow(InPlay().Map, 20, CellWallDouble);
    if (c.wallColumn != 0) InPlay().Map.SetCell(c.wallColumn, 19, CellWallDouble);
    PlaceFigure(10, 17);
    WalkRight();
    EXPECT_EQ(InPlay().FigureColumn, c.expected);
    EXPECT_EQ(InPlay().FigureRow, 17);
  }
}

TEST_F(FigureTest, WallBesideTheFigureCostsNothing) {
  InPlay().Map.SetCell(12, 17, CellWallDouble);
  WalkRight();
  EXPECT_EQ(InPlay().FigureColumn, 10);
  EXPECT_EQ(TakeSent(), "");
  EXPECT_TRUE(fake.pauses.empty());
}

TEST_F(FigureTest, WalkDrawsItsTwoPicturesAndLastsTwentyShotSteps) {
  WalkRight();
  const std::string sent = TakeSent();
  EXPECT_EQ(sent.substr(0, 8 + PictureBlank.size()), ESC + "[18;10H" + PictureBlank);
  EXPECT_NE(sent.find(ESC + "[18;11H" + PictureWalkA), std::string::npos);
  EXPECT_NE(sent.find(ESC + "[18;12H" + PictureStanding), std::string::npos);
  EXPECT_EQ(fake.pauses, std::vector<uint32_t>(20, 50));
  EXPECT_EQ(FigureOnScreen(), Standing());
  EXPECT_FALSE(InPlay().Frames.walkRight);

  WalkRight();  // the other foot first
  EXPECT_NE(TakeSent().find(ESC + "[18;13H" + PictureWalkB), std::string::npos);
  EXPECT_TRUE(InPlay().Frames.walkRight);
  EXPECT_EQ(InPlay().FigureColumn, 14);

  WalkLeft();
  EXPECT_NE(TakeSent().find(ESC + "[18;13H" + PictureWalkA), std::string::npos);
  EXPECT_EQ(InPlay().FigureColumn, 12);
  EXPECT_FALSE(InPlay().Frames.walkLeft);
}

TEST_F(FigureTest, ColumnEightyIsNeverEntered) {
  struct Case {
    int start;
    bool right;
    int expected;
  };
  const std::vector<Case> cases = {{78, true, 78}, {77, true, 78}, {76, true, 78}, {2, false, 2}, {3, false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    PlaceFigure(c.start, 17);
    c.right ? WalkRight() : WalkLeft();
    EXPECT_EQ(InPlay().FigureColumn, c.expected);
  }
}

TEST_F(FigureTest, NoWalkingDuringAJump) {
  InPlay().JumpPhase = 3;
  WalkRight();
  EXPECT_EQ(InPlay().FigureColumn, 10);
}

TEST_F(FigureTest, HealthPackInTheWayIsTakenAndTheFigureMovesIntoItsPlace) {
  InPlay().Health = 5;
  InPlay().Map.SetCell(12, 18, CellHealth);
  WalkRight();
  EXPECT_EQ(InPlay().FigureColumn, 12);
  EXPECT_EQ(InPlay().Health, 6);
  EXPECT_EQ(InPlay().Map.Cell(12, 18), CellEmpty);
}

TEST_F(FigureTest, WalkingOffALadderStepsClearOfItAtOnce) {
  Lay({"[H]", "[H]", "[H]"}, 17, 9);
  InPlay().OnLadder = true;
  WalkRight();
  EXPECT_EQ(InPlay().FigureColumn, 13);
  EXPECT_FALSE(InPlay().OnLadder);
  const std::string sent = TakeSent();
  EXPECT_NE(sent.find(ESC + "[19;9H" + ESC + "[0;33;40m\xC7"), std::string::npos);  // ladder restored
  EXPECT_NE(sent.find(ESC + "[18;13H" + PictureStanding), std::string::npos);
  EXPECT_TRUE(fake.pauses.empty());

  // A wall where the figure would land keeps it on the ladder.
  PlaceFigure(10, 17);
  InPlay().OnLadder = true;
  InPlay().Map.SetCell(14, 18, CellWallDouble);
  WalkRight();
  EXPECT_EQ(InPlay().FigureColumn, 10);
  EXPECT_TRUE(InPlay().OnLadder);
}

// --- Standing, falling, spikes -------------------------------------------------

TEST_F(FigureTest, ThinFloorCarriesOnceMoreThenTheFigureFalls) {
  InPlay().Map = MapImage{};
  FillRow(InPlay().Map, 20, CellWallDouble);
  Lay({"-----"}, 13, 8);
  DrawPlayScreen(FigurePlace::Kept);
  PlaceFigure(10, 10);
  TakeSent();

  FallStep();  // the floor crumbles under it, but it still stands
  EXPECT_EQ(InPlay().FigureRow, 10);
  for (int x = 9; x <= 11; ++x) {
    EXPECT_EQ(InPlay().Map.Cell(x, 13), CellEmpty);
    EXPECT_EQ(ScreenAt(x, 13), ' ');
  }
  EXPECT_EQ(InPlay().Map.Cell(8, 13), CellThinFloor);
  EXPECT_EQ(InPlay().Map.Cell(12, 13), CellThinFloor);

  FallStep();
  EXPECT_EQ(InPlay().FigureRow, 11);
}

TEST_F(FigureTest, ThinFloorBesideFirmGroundIsStillCrumbled) {
  Lay({"=-="}, 13, 9);
  PlaceFigure(10, 10);
  EXPECT_TRUE(StandsFirm());
  EXPECT_EQ(InPlay().Map.Cell(10, 13), CellEmpty);
  EXPECT_TRUE(StandsFirm());
}

TEST_F(FigureTest, FallingDropsOneRowPerStepWithoutHarm) {
  PlaceFigure(10, 5);
  FallStep();
  EXPECT_EQ(InPlay().FigureRow, 6);
  EXPECT_EQ(TakeSent().substr(0, 4), ESC + "[0m");
  EXPECT_EQ(PausedMsSince(0), 250u);
  while (InPlay().FigureRow < 17) FallStep();
  FallStep();
  EXPECT_EQ(InPlay().FigureRow, 17);
  EXPECT_EQ(InPlay().Health, 10);
  EXPECT_EQ(FigureOnScreen(), Standing());
}

TEST_F(FigureTest, NoFallingOnALadderOrDuringAJumpOrOnTheBottomRow) {
  PlaceFigure(10, 5);
  InPlay().OnLadder = true;
  FallStep();
  InPlay().OnLadder = false;
  InPlay().JumpPhase = 2;
  FallStep();
  EXPECT_EQ(InPlay().FigureRow, 5);

  InPlay().Map = MapImage{};
  PlaceFigure(10, 18);  // feet on row 20, nothing under them
  FallStep();
  EXPECT_EQ(InPlay().FigureRow, 18);
}

TEST_F(FigureTest, SpikesCostOnePointPerStepWithTheOuchFlash) {
  Lay({"^^^"}, 13, 9);
  PlaceFigure(10, 10);
  CheckSpikes();
  EXPECT_EQ(InPlay().Health, 9);
  EXPECT_EQ(InPlay().MessageText, "Ouch!");
  EXPECT_NE(TakeSent().find(ESC + "[22;10H" + ESC + "[0;32;47m"), std::string::npos);
  CheckSpikes();
  EXPECT_EQ(InPlay().Health, 8);
  FallStep();  // spikes carry the figure
  EXPECT_EQ(InPlay().FigureRow, 10);

  // One spike cell under any of the three columns is enough.
  for (const char* under : {"^==", "=^=", "==^"}) {
    SCOPED_TRACE(under);
    InPlay().Map = MapImage{};
    Lay({under}, 13, 9);
    const int16_t before = InPlay().Health;
    CheckSpikes();
    EXPECT_EQ(InPlay().Health, before - 1);
  }
}

TEST_F(FigureTest, NoSpikesFeltWithTheFeetOnTheBottomRow) {
  Lay({"^^^"}, 20, 9);
  PlaceFigure(10, 18);
  TakeSent();
  CheckSpikes();
  EXPECT_EQ(InPlay().Health, 10);
  EXPECT_EQ(TakeSent(), "");
}

TEST_F(FigureTest, HurtFlashesRedThenYellowWithABeepThenNormal) {
  PlaceFigure(10, 5);
  HurtFigure(1);
  const std::string sent = TakeSent();
  const std::size_t red = sent.find(ESC + "[6;10H" + ESC + "[31;1;40m" + PictureStanding);
  const std::size_t yellow = sent.find(ESC + "[6;10H\a" + ESC + "[33;1;40m" + PictureStanding);
  const std::size_t normal = sent.find(ESC + "[6;10H" + ESC + "[0m" + PictureStanding);
  ASSERT_NE(red, std::string::npos);
  ASSERT_NE(yellow, std::string::npos);
  ASSERT_NE(normal, std::string::npos);
  EXPECT_LT(red, yellow);
  EXPECT_LT(yellow, normal);
  EXPECT_EQ(fake.pauses, std::vector<uint32_t>(10, 50));
  EXPECT_EQ(InPlay().Health, 9);
  EXPECT_EQ(sent.find(ESC + "[22;10H"), std::string::npos);  // the bar is the caller's

  // On a ladder the climbing picture drawn last is flashed.
  InPlay().OnLadder = true;
  InPlay().Frames.climb = false;
  HurtFigure(2);
  EXPECT_NE(TakeSent().find(ESC + "[31;1;40m" + PictureClimbA), std::string::npos);
  InPlay().Frames.climb = true;
  HurtFigure(1);
  EXPECT_NE(TakeSent().find(ESC + "[31;1;40m" + PictureClimbB), std::string::npos);
  EXPECT_EQ(InPlay().Health, 6);
}

TEST_F(FigureTest, AnimationDelayRunsShotStepsThenTheMessage) {
  AnimationDelay(0);
  EXPECT_EQ(fake.pauses, std::vector<uint32_t>{50});
  fake.pauses.clear();
  ShowMessage("Ouch!");
  AnimationDelay(5);
  EXPECT_EQ(fake.pauses, std::vector<uint32_t>(5, 50));
  EXPECT_EQ(InPlay().MessageColumn, 68);
}

// --- Ladders -------------------------------------------------------------------

TEST_F(FigureTest, ClimbUpCentresTheFigureOnTheLadder) {
  struct Case {
    const char* name;
    int ladderLeft;  // column of the ladder's left side
    int expected;
  };
  const std::vector<Case> cases = {
      {"left side above the head", 10, 11},
      {"middle above the head", 9, 10},
      {"right side above the head", 8, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InPlay().Map = MapImage{};
    FillRow(InPlay().Map, 20, CellWallDouble);
    for (int row = 5; row <= 19; ++row) Lay({"[H]"}, row, c.ladderLeft);
    PlaceFigure(10, 17);
    ClimbUp();
    EXPECT_EQ(InPlay().FigureColumn, c.expected);
    EXPECT_EQ(InPlay().FigureRow, 16);
    EXPECT_TRUE(InPlay().OnLadder);
  }
  EXPECT_EQ(fake.pauses.size(), 30u);
}

TEST_F(FigureTest, ClimbUpOnALadderIsStoppedBesideTheHeadOnTheLeftAndAboveIt) {
  // The cells tested are (c - 1, r), (c, r - 1) and (c + 1, r - 1); the
  // other two corners of the head's neighbourhood do not matter.
  struct Case {
    const char* name;
    bool wall;
    int dx, dy;  // the wall cell relative to the head
    bool climbs;
  };
  const std::vector<Case> cases = {
      {"nothing in the way", false, 0, 0, true},
      {"beside the head on the left", true, -1, 0, false},
      {"above the head", true, 0, -1, false},
      {"above the head on the right", true, 1, -1, false},
      {"above the head on the left", true, -1, -1, true},
      {"beside the head on the right", true, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InPlay().Map = MapImage{};
    FillRow(InPlay().Map, 20, CellWallDouble);
    for (int row = 5; row <= 19; ++row) Lay({"[H]"}, row, 9);
    PlaceFigure(10, 12);
    InPlay().OnLadder = true;
    if (c.wall) InPlay().Map.SetCell(10 + c.dx, 12 + c.dy, CellWallDouble);
    TakeSent();
    ClimbUp();
    EXPECT_EQ(InPlay().FigureRow, c.climbs ? 11 : 12);
    EXPECT_EQ(InPlay().FigureColumn, 10);
    EXPECT_TRUE(InPlay().OnLadder);
    if (!c.climbs) {
      EXPECT_EQ(TakeSent(), "");
    }
  }
}

TEST_F(FigureTest, ClimbUpNeedsALadderAndNoWallAboveTheHead) {
  ClimbUp();  // nothing above: no ladder to climb
  EXPECT_EQ(InPlay().FigureRow, 17);
  EXPECT_FALSE(InPlay().OnLadder);

  // A ladder's middle above the head, but a wall where its right side
  // should be: the way up is blocked.
  Lay({"[H="}, 16, 9);
  ClimbUp();
  EXPECT_EQ(InPlay().FigureRow, 17);
  EXPECT_FALSE(InPlay().OnLadder);
  EXPECT_EQ(TakeSent(), "");
  InPlay().Map.SetCell(11, 16, CellLadderRight);
  ClimbUp();
  EXPECT_EQ(InPlay().FigureRow, 16);

  PlaceFigure(10, 1);
  ClimbUp();
  EXPECT_EQ(InPlay().FigureRow, 1);
}

TEST_F(FigureTest, ClimbingUpAlternatesPicturesAndLeavesAtTheTop) {
  for (int row = 12; row <= 19; ++row) Lay({"[H]"}, row, 9);
  InPlay().Frames.climb = false;
  ClimbUp();
  EXPECT_NE(TakeSent().find(ESC + "[17;10H" + PictureClimbB), std::string::npos);
  ClimbUp();
  const std::string sent = TakeSent();
  EXPECT_NE(sent.find(ESC + "[16;10H" + PictureClimbA), std::string::npos);
  EXPECT_NE(sent.find(ESC + "[18;9H" + ESC + "[0;33;40m\xC7"), std::string::npos);  // ladder under it restored
  while (InPlay().OnLadder && InPlay().FigureRow > 1) ClimbUp();
  // The last step puts the feet on the ladder's top row, standing.
  EXPECT_EQ(InPlay().FigureRow, 9);
  EXPECT_FALSE(InPlay().OnLadder);
  EXPECT_EQ(FigureOnScreen(), Standing());
  FallStep();  // the ladder's top carries it
  EXPECT_EQ(InPlay().FigureRow, 9);
}

TEST_F(FigureTest, ClimbDownGoesAheadOnlyOverALadderUnderTheCentre) {
  struct Case {
    const char* under;  // cells (c - 1, c, c + 1) under the feet
    bool goes;
    int column;
  };
  const std::vector<Case> cases = {
      {"===", false, 10}, {"= =", false, 10}, {" ==", false, 10}, {"==[", false, 10},
      {"=H=", true, 10},  {"[H]", true, 10},  {"=[=", true, 11},  {"H]=", true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.under);
    InPlay().Map = MapImage{};
    FillRow(InPlay().Map, 20, CellWallDouble);
    Lay({c.under}, 13, 9);
    PlaceFigure(10, 10);
    fake.pauses.clear();
    TakeSent();
    const std::string picture = InPlay().Frames.climb ? PictureClimbA : PictureClimbB;
    ClimbDown();
    // Erased at the old column, drawn climbing at the ladder's middle.
    EXPECT_EQ(TakeSent(), c.goes ? ESC + "[11;10H" + PictureBlank + ESC + "[12;" + std::to_string(c.column) + "H" +
                                       picture
                                 : "");
    EXPECT_EQ(InPlay().FigureRow, c.goes ? 11 : 10);
    EXPECT_EQ(InPlay().FigureColumn, c.column);
    EXPECT_EQ(InPlay().OnLadder, c.goes);
    EXPECT_TRUE(fake.pauses.empty());  // the first step down has no pause
  }
}

TEST_F(FigureTest, ClimbingDownLeavesTheLadderAtItsFoot) {
  InPlay().Map = MapImage{};
  FillRow(InPlay().Map, 20, CellWallDouble);
  for (int row = 13; row <= 16; ++row) Lay({"[H]"}, row, 9);
  PlaceFigure(10, 10);
  ClimbDown();
  EXPECT_TRUE(InPlay().OnLadder);
  fake.pauses.clear();
  ClimbDown();
  EXPECT_EQ(InPlay().FigureRow, 12);
  EXPECT_EQ(fake.pauses.size(), 10u);
  while (InPlay().OnLadder) ClimbDown();
  EXPECT_EQ(InPlay().FigureRow, 17);
  EXPECT_EQ(FigureOnScreen(), Standing());
  ClimbDown();  // the floor blocks
  EXPECT_EQ(InPlay().FigureRow, 17);
}

// --- Jumping -------------------------------------------------------------------

TEST_F(FigureTest, UnhinderedJumpRisesFourFliesTwoAndSinksToTheFloor) {
  JumpRight();
  EXPECT_EQ(InPlay().JumpPhase, 1);
  EXPECT_EQ(InPlay().FigureColumn, 11);
  EXPECT_EQ(InPlay().FigureRow, 16);
  // The start, every phase and the landing each take five shot steps.
  EXPECT_EQ(fake.pauses, std::vector<uint32_t>(5, 50));
  std::vector<std::pair<int, int>> path;
  while (InPlay().JumpPhase != 0) {
    fake.pauses.clear();
    ContinueJump();
    path.emplace_back(InPlay().FigureColumn, InPlay().FigureRow);
    EXPECT_EQ(fake.pauses, std::vector<uint32_t>(5, 50)) << "phase ending at column " << InPlay().FigureColumn;
  }
  const std::vector<std::pair<int, int>> expected = {{12, 15}, {13, 14}, {14, 13}, {15, 13}, {16, 13},
                                                     {17, 14}, {18, 15}, {19, 16}, {20, 17}, {20, 17}};
  EXPECT_EQ(path, expected);
  EXPECT_EQ(FigureOnScreen(), Standing());
}

TEST_F(FigureTest, LongJumpEndsAfterSixteenColumns) {
  Lay({"========="}, 8, 3);  // a high ledge with a long drop after it
  PlaceFigure(10, 5);
  RunJump(true);
  EXPECT_EQ(InPlay().JumpPhase, 0);
  EXPECT_EQ(InPlay().FigureColumn, 26);
  EXPECT_EQ(InPlay().FigureRow, 11);  // up 4 rows, down 10
  FallStep();
  EXPECT_EQ(InPlay().FigureRow, 12);
}

TEST_F(FigureTest, JumpLeftIsTheMirrorImage) {
  PlaceFigure(40, 17);
  RunJump(false);
  EXPECT_EQ(InPlay().FigureColumn, 30);
  EXPECT_EQ(InPlay().FigureRow, 17);
}

TEST_F(FigureTest, JumpIsRefusedWhenTheWayUpIsBlocked) {
  struct Case {
    const char* name;
    int column, row;  // a wall cell
  };
  const std::vector<Case> cases = {
      {"first column ahead, a row up", 11, 16},
      {"second column ahead, a row up", 12, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InPlay().Map = MapImage{};
    FillRow(InPlay().Map, 20, CellWallDouble);
    InPlay().Map.SetCell(c.column, c.row, CellWallDouble);
    PlaceFigure(10, 17);
    TakeSent();
    JumpRight();
    EXPECT_EQ(InPlay().JumpPhase, 0);
    EXPECT_EQ(InPlay().FigureColumn, 10);
    EXPECT_EQ(TakeSent(), "");
  }
}

TEST_F(FigureTest, RisingIsCutShortByEitherColumnAhead) {
  for (const int column : {12, 13}) {
    SCOPED_TRACE(column);
    InPlay().Map = MapImage{};
    FillRow(InPlay().Map, 20, CellWallDouble);
    InPlay().Map.SetCell(column, 15, CellWallDouble);  // clear of the start's own test
    PlaceFigure(10, 17);
    JumpRight();
    ASSERT_EQ(InPlay().JumpPhase, 1);
    fake.pauses.clear();
    ContinueJump();
    // Only the phase ends: no move, no landing, no pause.
    EXPECT_EQ(InPlay().JumpPhase, 0);
    EXPECT_EQ(InPlay().FigureColumn, 11);
    EXPECT_EQ(InPlay().FigureRow, 16);
    EXPECT_TRUE(fake.pauses.empty());
    FallStep();
    EXPECT_EQ(InPlay().FigureRow, 17);
  }
}

TEST_F(FigureTest, JumpLandsOnGroundMetInTheLevelFlight) {
  Lay({"==="}, 16, 15);  // under the feet once the figure flies level
  RunJump(true);
  EXPECT_EQ(InPlay().FigureColumn, 14);
  EXPECT_EQ(InPlay().FigureRow, 13);
  EXPECT_EQ(FigureOnScreen(), Standing());
  FallStep();
  EXPECT_EQ(InPlay().FigureRow, 13);
}

TEST_F(FigureTest, JumpIsRefusedInTheAirOnALadderAndAtTheTop) {
  PlaceFigure(10, 12);  // nothing under the feet
  JumpRight();
  EXPECT_EQ(InPlay().JumpPhase, 0);
  PlaceFigure(10, 17);
  InPlay().OnLadder = true;
  JumpRight();
  EXPECT_EQ(InPlay().JumpPhase, 0);
  InPlay().OnLadder = false;
  InPlay().JumpPhase = 4;
  JumpRight();
  EXPECT_EQ(InPlay().JumpPhase, 4);
  InPlay().JumpPhase = 0;
  InPlay().Map = MapImage{};
  Lay({"==="}, 4, 9);
  PlaceFigure(10, 1);
  JumpRight();
  EXPECT_EQ(InPlay().JumpPhase, 0);
}

TEST_F(FigureTest, CeilingTwoRowsUpCutsTheJumpShortAndTheFigureFallsBack) {
  FillRow(InPlay().Map, 15, CellWallDouble);
  JumpRight();
  EXPECT_EQ(InPlay().FigureRow, 16);
  EXPECT_EQ(InPlay().JumpPhase, 1);
  GameStep();
  EXPECT_EQ(InPlay().JumpPhase, 0);
  EXPECT_EQ(InPlay().FigureRow, 17);
  EXPECT_EQ(InPlay().FigureColumn, 11);
  EXPECT_EQ(FigureOnScreen(), Standing());
}

TEST_F(FigureTest, JumpLandsOnAPlatformMetInTheSinkingFlight) {
  Lay({std::string(10, '=')}, 17, 18);
  RunJump(true);
  EXPECT_EQ(InPlay().JumpPhase, 0);
  EXPECT_EQ(InPlay().FigureColumn, 17);
  EXPECT_EQ(InPlay().FigureRow, 14);  // feet on the platform's row 17
  EXPECT_TRUE(StandsFirm());
  EXPECT_EQ(FigureOnScreen(), Standing());
  const std::string landing = ESC + "[15;17H" + PictureStanding;
  const std::string sent = TakeSent();
  ASSERT_GE(sent.size(), landing.size());
  EXPECT_EQ(sent.substr(sent.size() - landing.size()), landing);
  FallStep();
  EXPECT_EQ(InPlay().FigureRow, 14);
}

TEST_F(FigureTest, JumpAgainstTheRightEdgeEndsThroughTheColumnTest) {
  PlaceFigure(74, 17);
  JumpRight();
  ContinueJump();
  ContinueJump();
  ContinueJump();
  EXPECT_EQ(InPlay().FigureColumn, 78);
  EXPECT_EQ(InPlay().JumpPhase, 4);
  ContinueJump();  // column 80 is blocked: the jump lands where it is
  EXPECT_EQ(InPlay().JumpPhase, 0);
  EXPECT_EQ(InPlay().FigureColumn, 78);
  EXPECT_EQ(InPlay().FigureRow, 13);
  FallStep();
  EXPECT_EQ(InPlay().FigureRow, 14);
}

TEST_F(FigureTest, JumpTakesObjectsInItsWay) {
  struct Case {
    const char* name;
    int column, row;
  };
  const std::vector<Case> cases = {
      {"rising, first column ahead", 12, 15},
      // Only the sinking flight's first column reaches it, at its feet row;
      // left there, it would carry the figure.
      {"sinking, first column ahead", 17, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InPlay().Map = MapImage{};
    FillRow(InPlay().Map, 20, CellWallDouble);
    InPlay().LevelScore = 0;
    PlaceFigure(10, 17);
    InPlay().Map.SetCell(c.column, c.row, CellBonus);
    RunJump(true);
    EXPECT_EQ(InPlay().LevelScore, 1);
    EXPECT_EQ(InPlay().Map.Cell(c.column, c.row), CellEmpty);
    EXPECT_EQ(InPlay().FigureColumn, 20);  // the jump went on to its usual end
    EXPECT_EQ(InPlay().FigureRow, 17);
  }
}

// --- The pictures' bytes ----------------------------------------------------

// Each picture as the local screen shows it around a head at column 40 of
// row 10 ("#": a cell the picture leaves alone). The bytes sent to the caller
// hold no LF: a board that turns LF into CR LF would draw the body and legs
// at the left edge.
TEST_F(FigureTest, PicturesDrawTheirCellsAndMoveDownWithoutALineFeed) {
  struct Case {
    const char* name;
    const std::string& picture;
    std::vector<std::string> cells;
  };
  const std::vector<Case> cases = {
      {"standing", PictureStanding, {"#O#", "/\xB3\\", "/ \\"}},
      {"blank", PictureBlank, {"# #", "   ", "   "}},
      {"walk A", PictureWalkA, {"#O#", "#\xB3\\", "/|#"}},
      {"walk B", PictureWalkB, {"#O#", "/\xB3#", "#|\\"}},
      {"climb A", PictureClimbA, {"#O/", "/\xB3#", "#|\\"}},
      {"climb B", PictureClimbB, {"\\O#", "#\xB3\\", "/|#"}},
      {"jump right", PictureJumpRight, {"#O#", "/\xB3\\", ".\\#"}},
      {"jump left", PictureJumpLeft, {"#O#", "/\xB3\\", "#/."}},
      {"shoot left", PictureShootLeft, {"#O#", "\xCD>#", "/|#"}},
      {"shoot right", PictureShootRight, {"#O#", "#<\xCD", "#|\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int row = 9; row <= 13; ++row)
      for (int column = 38; column <= 42; ++column) fake.screen.At(column, row) = {'#', 0x07};
    TakeSent();
    DoorWriteAt(40, 10, c.picture);
    std::vector<std::string> shown;
    for (int row = 10; row <= 12; ++row) shown.push_back(fake.ScreenRow(row).substr(38, 3));
    EXPECT_EQ(shown, c.cells);
    EXPECT_EQ(fake.ScreenRow(13).substr(37, 5), "#####");  // nothing below the legs
    EXPECT_EQ(TakeSent().find('\n'), std::string::npos);
  }
}

}  // namespace
