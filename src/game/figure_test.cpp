/*
 * Drives the figure's moves over small maps laid cell by cell and checks what they leave behind:
 * the run's state, the bytes sent to the caller, the pauses taken and the picture on the screen.
 * googletest builds a new fixture for each test, and its constructor drops what drawing the play
 * screen sent and paused, so a test starts with just its own traffic to look at. Cases looped over
 * inside one test do share a run, so whatever an earlier case changed has to be put back first.
 * Map and screen rows differ by one: a head on row 17 is written at screen row 18.
 */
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
    FillRow(run.Map, 20, CellWallDouble);
    run.Map.SetStartColumn(10);
    run.Map.SetStartRow(17);
    DrawPlayScreen(run, FigurePlace::MapStart);
    // Both records must be emptied after the drawing, because tests compare the whole output with
    // "" and the whole pause list with an exact length.
    TakeSent();
    fake.pauses.clear();
  }

  // Adds up the pauses from index `from` on; with 0 it covers everything since the list was last
  // cleared.
  uint64_t PausedMsSince(std::size_t from) const {
    uint64_t ms = 0;
    for (std::size_t i = from; i < fake.pauses.size(); ++i) ms += fake.pauses[i];
    return ms;
  }

  // Runs a jump from its key command until it has ended.
  void RunJump(bool right) {
    // The longest jump needs 16 calls of ContinueJump after its start: phases 1 to 15 move and
    // phase 16 lands. The bound of 20 leaves room for that and keeps a jump that fails to end from
    // hanging the test. A refused jump leaves JumpPhase at 0, so the loop does not run.
    right ? JumpRight(run) : JumpLeft(run);
    for (int step = 0; step < 20 && run.JumpPhase != 0; ++step) ContinueJump(run);
  }

  // Three rows from the head down, each covering the columns left of, at and right of
  // FigureColumn.
  std::vector<std::string> Standing() const { return {" O ", "/\xB3\\", "/ \\"}; }
};

// --- Walking -----------------------------------------------------------------

TEST_F(FigureTest, WalkMovesTwoColumnsOneOrNoneByTheWallAhead) {
  // Walk tests the column two ahead, steps, then tests two ahead again. From column 10 that means
  // column 12 and then column 13, so a wall at 13 lets the first step through and stops the
  // second, ending at 11.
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
    run.Map = MapImage{};
    FillRow(run.Map, 20, CellWallDouble);
    // Row 19 is the legs' row for a head on 17, so this also shows that the column test reaches
    // down to the feet.
    if (c.wallColumn != 0) run.Map.SetCell(c.wallColumn, 19, CellWallDouble);
    PlaceFigure(10, 17);
    WalkRight(run);
    EXPECT_EQ(run.FigureColumn, c.expected);
    EXPECT_EQ(run.FigureRow, 17);
  }
}

TEST_F(FigureTest, WallBesideTheFigureCostsNothing) {
  // Here the wall is level with the head. Walk returns on its first test, before it erases
  // anything, so a refused step neither sends bytes nor lets time pass.
  run.Map.SetCell(12, 17, CellWallDouble);
  WalkRight(run);
  EXPECT_EQ(run.FigureColumn, 10);
  EXPECT_EQ(TakeSent(), "");
  EXPECT_TRUE(fake.pauses.empty());
}

TEST_F(FigureTest, WalkDrawsItsTwoPicturesAndLastsTwentyShotSteps) {
  WalkRight(run);
  const std::string sent = TakeSent();
  // The cursor sequence ESC[18;10H is 8 bytes long, so the prefix compared is exactly one erase at
  // the old place.
  EXPECT_EQ(sent.substr(0, 8 + PictureBlank.size()), ESC + "[18;10H" + PictureBlank);
  EXPECT_NE(sent.find(ESC + "[18;11H" + PictureWalkA), std::string::npos);
  EXPECT_NE(sent.find(ESC + "[18;12H" + PictureStanding), std::string::npos);
  // Walk pauses twice, after the stride picture and after the standing one, with 10 shot steps of
  // 50 ms each.
  EXPECT_EQ(fake.pauses, std::vector<uint32_t>(20, 50));
  EXPECT_EQ(FigureOnScreen(), Standing());
  EXPECT_FALSE(run.Frames.walkRight);

  WalkRight(run);  // the other foot first
  EXPECT_NE(TakeSent().find(ESC + "[18;13H" + PictureWalkB), std::string::npos);
  EXPECT_TRUE(run.Frames.walkRight);
  EXPECT_EQ(run.FigureColumn, 14);

  WalkLeft(run);
  // The left walk has a frame flag of its own, so two steps to the right have not changed which
  // foot it begins with.
  EXPECT_NE(TakeSent().find(ESC + "[18;13H" + PictureWalkA), std::string::npos);
  EXPECT_EQ(run.FigureColumn, 12);
  EXPECT_FALSE(run.Frames.walkLeft);
}

TEST_F(FigureTest, ColumnEightyIsNeverEntered) {
  struct Case {
    int start;
    bool right;
    int expected;
  };
  // The centre stays within columns 2 to 78, because the test looks two columns ahead and columns
  // 0 and 80 block. From 77 the first test sees 79 and lets the figure reach 78, then the second
  // sees 80 and stops it; from 3 to the left the same happens with columns 1 and 0.
  const std::vector<Case> cases = {{78, true, 78}, {77, true, 78}, {76, true, 78}, {2, false, 2}, {3, false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    PlaceFigure(c.start, 17);
    c.right ? WalkRight(run) : WalkLeft(run);
    EXPECT_EQ(run.FigureColumn, c.expected);
  }
}

TEST_F(FigureTest, NoWalkingDuringAJump) {
  run.JumpPhase = 3;
  WalkRight(run);
  EXPECT_EQ(run.FigureColumn, 10);
}

// The column test itself picks the object up: it empties the cell, credits the health and reports
// the way as free, so both columns of the step are still made.
TEST_F(FigureTest, HealthPackInTheWayIsTakenAndTheFigureMovesIntoItsPlace) {
  run.Health = 5;
  run.Map.SetCell(12, 18, CellHealth);
  WalkRight(run);
  EXPECT_EQ(run.FigureColumn, 12);
  EXPECT_EQ(run.Health, 6);
  EXPECT_EQ(run.Map.Cell(12, 18), CellEmpty);
}

TEST_F(FigureTest, WalkingOffALadderStepsClearOfItAtOnce) {
  Lay({"[H]", "[H]", "[H]"}, 17, 9);
  run.OnLadder = true;
  WalkRight(run);
  // The ladder covers columns 9 to 11. A shift of three puts the body on 12 to 14, clear of it,
  // where a normal step of two would still overlap column 11.
  EXPECT_EQ(run.FigureColumn, 13);
  EXPECT_FALSE(run.OnLadder);
  const std::string sent = TakeSent();
  EXPECT_NE(sent.find(ESC + "[19;9H" + ESC + "[0;33;40m\xC7"), std::string::npos);  // ladder restored
  EXPECT_NE(sent.find(ESC + "[18;13H" + PictureStanding), std::string::npos);
  EXPECT_TRUE(fake.pauses.empty());

  // A wall where the figure would land keeps it on the ladder.
  PlaceFigure(10, 17);
  run.OnLadder = true;
  // Column 14 is four ahead, the last of the three columns tested (12, 13 and 14), so only that
  // final test can hold the figure back here.
  run.Map.SetCell(14, 18, CellWallDouble);
  WalkRight(run);
  EXPECT_EQ(run.FigureColumn, 10);
  EXPECT_TRUE(run.OnLadder);
}

// --- Standing, falling, spikes -------------------------------------------------

TEST_F(FigureTest, ThinFloorCarriesOnceMoreThenTheFigureFalls) {
  run.Map = MapImage{};
  FillRow(run.Map, 20, CellWallDouble);
  Lay({"-----"}, 13, 8);
  DrawPlayScreen(run, FigurePlace::Kept);
  PlaceFigure(10, 10);
  TakeSent();

  // FallStep asks StandsFirm, which removes the thin floor under the three columns yet still
  // answers true this once. The next call finds those cells empty, and the figure drops.
  FallStep(run);  // the floor crumbles under it, but it still stands
  EXPECT_EQ(run.FigureRow, 10);
  for (int x = 9; x <= 11; ++x) {
    EXPECT_EQ(run.Map.Cell(x, 13), CellEmpty);
    EXPECT_EQ(ScreenAt(x, 13), ' ');
  }
  EXPECT_EQ(run.Map.Cell(8, 13), CellThinFloor);
  EXPECT_EQ(run.Map.Cell(12, 13), CellThinFloor);

  FallStep(run);
  EXPECT_EQ(run.FigureRow, 11);
}

// StandsFirm has side effects, so it must visit all three columns even when the first already
// carries the figure. Stopping at the left wall would leave the thin cell in the middle in place.
TEST_F(FigureTest, ThinFloorBesideFirmGroundIsStillCrumbled) {
  Lay({"=-="}, 13, 9);
  PlaceFigure(10, 10);
  EXPECT_TRUE(StandsFirm(run));
  EXPECT_EQ(run.Map.Cell(10, 13), CellEmpty);
  EXPECT_TRUE(StandsFirm(run));
}

TEST_F(FigureTest, FallingDropsOneRowPerStepWithoutHarm) {
  PlaceFigure(10, 5);
  FallStep(run);
  EXPECT_EQ(run.FigureRow, 6);
  // The colour reset goes out before the erase, so blanks are not written in whatever colour was
  // set before.
  EXPECT_EQ(TakeSent().substr(0, 4), ESC + "[0m");
  // One row of falling takes five shot steps of 50 ms.
  EXPECT_EQ(PausedMsSince(0), 250u);
  while (run.FigureRow < 17) FallStep(run);
  FallStep(run);
  EXPECT_EQ(run.FigureRow, 17);
  EXPECT_EQ(run.Health, 10);
  EXPECT_EQ(FigureOnScreen(), Standing());
}

TEST_F(FigureTest, NoFallingOnALadderOrDuringAJumpOrOnTheBottomRow) {
  PlaceFigure(10, 5);
  run.OnLadder = true;
  FallStep(run);
  run.OnLadder = false;
  run.JumpPhase = 2;
  FallStep(run);
  EXPECT_EQ(run.FigureRow, 5);

  run.Map = MapImage{};
  PlaceFigure(10, 18);  // feet on row 20, nothing under them
  FallStep(run);
  EXPECT_EQ(run.FigureRow, 18);
}

// Spikes lie on row 13, three under the head on row 10. CheckSpikes hurts once per call however
// many of the three cells are spikes, and redraws the health bar because Health changed.
TEST_F(FigureTest, SpikesCostOnePointPerStepWithTheOuchFlash) {
  Lay({"^^^"}, 13, 9);
  PlaceFigure(10, 10);
  CheckSpikes(run);
  EXPECT_EQ(run.Health, 9);
  EXPECT_EQ(run.MessageText, "Ouch!");
  EXPECT_NE(TakeSent().find(ESC + "[22;10H" + ESC + "[0;32;47m"), std::string::npos);
  CheckSpikes(run);
  EXPECT_EQ(run.Health, 8);
  FallStep(run);  // spikes carry the figure
  EXPECT_EQ(run.FigureRow, 10);

  // One spike cell under any of the three columns is enough.
  for (const char* under : {"^==", "=^=", "==^"}) {
    SCOPED_TRACE(under);
    run.Map = MapImage{};
    Lay({under}, 13, 9);
    // Health keeps dropping from case to case, so each loss is measured against the value just
    // before it.
    const int16_t before = run.Health;
    CheckSpikes(run);
    EXPECT_EQ(run.Health, before - 1);
  }
}

// With the head on row 18 the row under the feet would be 21, beyond the bottom row. The spikes on
// row 20 share the legs' row and are not under them, so CheckSpikes does nothing.
TEST_F(FigureTest, NoSpikesFeltWithTheFeetOnTheBottomRow) {
  Lay({"^^^"}, 20, 9);
  PlaceFigure(10, 18);
  TakeSent();
  CheckSpikes(run);
  EXPECT_EQ(run.Health, 10);
  EXPECT_EQ(TakeSent(), "");
}

TEST_F(FigureTest, HurtFlashesRedThenYellowWithABeepThenNormal) {
  PlaceFigure(10, 5);
  HurtFigure(run, 1);
  const std::string sent = TakeSent();
  const std::size_t red = sent.find(ESC + "[6;10H" + ESC + "[31;1;40m" + PictureStanding);
  const std::size_t yellow = sent.find(ESC + "[6;10H\a" + ESC + "[33;1;40m" + PictureStanding);
  const std::size_t normal = sent.find(ESC + "[6;10H" + ESC + "[0m" + PictureStanding);
  ASSERT_NE(red, std::string::npos);
  ASSERT_NE(yellow, std::string::npos);
  ASSERT_NE(normal, std::string::npos);
  // Order matters here: each draw overwrites the one before, so the colour reset has to come last
  // or the figure would stay coloured.
  EXPECT_LT(red, yellow);
  EXPECT_LT(yellow, normal);
  EXPECT_EQ(fake.pauses, std::vector<uint32_t>(10, 50));
  EXPECT_EQ(run.Health, 9);
  EXPECT_EQ(sent.find(ESC + "[22;10H"), std::string::npos);  // the bar is the caller's

  // On a ladder the climbing picture drawn last is flashed.
  run.OnLadder = true;
  // Frames.climb names the picture to draw next, since DrawClimbing flips it after drawing. False
  // therefore means that picture A is on the screen, and true means picture B.
  run.Frames.climb = false;
  HurtFigure(run, 2);
  EXPECT_NE(TakeSent().find(ESC + "[31;1;40m" + PictureClimbA), std::string::npos);
  run.Frames.climb = true;
  HurtFigure(run, 1);
  EXPECT_NE(TakeSent().find(ESC + "[31;1;40m" + PictureClimbB), std::string::npos);
  // Health is 9 after the first hurt, then loses 2 and 1.
  EXPECT_EQ(run.Health, 6);
}

TEST_F(FigureTest, AnimationDelayRunsShotStepsThenTheMessage) {
  // A count of 0 is raised to one step, so even an empty delay gives the shots one move.
  AnimationDelay(run, 0);
  EXPECT_EQ(fake.pauses, std::vector<uint32_t>{50});
  fake.pauses.clear();
  ShowMessage(run, "Ouch!");
  AnimationDelay(run, 5);
  EXPECT_EQ(fake.pauses, std::vector<uint32_t>(5, 50));
  // The message is scrolled once per AnimationDelay call, not once per shot step, so five steps
  // move it on a single time.
  EXPECT_EQ(run.MessageColumn, 68);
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
    run.Map = MapImage{};
    FillRow(run.Map, 20, CellWallDouble);
    for (int row = 5; row <= 19; ++row) Lay({"[H]"}, row, c.ladderLeft);
    PlaceFigure(10, 17);
    ClimbUp(run);
    EXPECT_EQ(run.FigureColumn, c.expected);
    EXPECT_EQ(run.FigureRow, 16);
    EXPECT_TRUE(run.OnLadder);
  }
  // Three cases of 10 shot steps each; the pause list is not cleared between them.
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
    run.Map = MapImage{};
    FillRow(run.Map, 20, CellWallDouble);
    for (int row = 5; row <= 19; ++row) Lay({"[H]"}, row, 9);
    PlaceFigure(10, 12);
    run.OnLadder = true;
    if (c.wall) run.Map.SetCell(10 + c.dx, 12 + c.dy, CellWallDouble);
    TakeSent();
    ClimbUp(run);
    EXPECT_EQ(run.FigureRow, c.climbs ? 11 : 12);
    EXPECT_EQ(run.FigureColumn, 10);
    EXPECT_TRUE(run.OnLadder);
    // A refused climb returns before the erase, so nothing at all is sent.
    if (!c.climbs) {
      EXPECT_EQ(TakeSent(), "");
    }
  }
}

TEST_F(FigureTest, ClimbUpNeedsALadderAndNoWallAboveTheHead) {
  ClimbUp(run);  // nothing above: no ladder to climb
  EXPECT_EQ(run.FigureRow, 17);
  EXPECT_FALSE(run.OnLadder);

  // A ladder's middle above the head, but a wall where its right side
  // should be: the way up is blocked.
  Lay({"[H="}, 16, 9);
  // The ladder's middle at column 10 would allow the climb, but the wall at column 11 is tested
  // first and refuses it. Once that cell becomes the ladder's right side, the same command
  // succeeds.
  ClimbUp(run);
  EXPECT_EQ(run.FigureRow, 17);
  EXPECT_FALSE(run.OnLadder);
  EXPECT_EQ(TakeSent(), "");
  run.Map.SetCell(11, 16, CellLadderRight);
  ClimbUp(run);
  EXPECT_EQ(run.FigureRow, 16);

  // Row 1 is the highest the head can reach by climbing; ClimbUp returns there before it looks at
  // any cell.
  PlaceFigure(10, 1);
  ClimbUp(run);
  EXPECT_EQ(run.FigureRow, 1);
}

// LadderAtFigure looks at the head, body and leg rows. The ladder's top is row 12, so a head on
// row 10 still touches it with the legs, while on row 9 the figure covers rows 9 to 11 and has
// left the ladder.
TEST_F(FigureTest, ClimbingUpAlternatesPicturesAndLeavesAtTheTop) {
  for (int row = 12; row <= 19; ++row) Lay({"[H]"}, row, 9);
  run.Frames.climb = false;
  ClimbUp(run);
  EXPECT_NE(TakeSent().find(ESC + "[17;10H" + PictureClimbB), std::string::npos);
  ClimbUp(run);
  const std::string sent = TakeSent();
  EXPECT_NE(sent.find(ESC + "[16;10H" + PictureClimbA), std::string::npos);
  EXPECT_NE(sent.find(ESC + "[18;9H" + ESC + "[0;33;40m\xC7"), std::string::npos);  // ladder under it restored
  while (run.OnLadder && run.FigureRow > 1) ClimbUp(run);
  // The last step puts the feet on the ladder's top row, standing.
  EXPECT_EQ(run.FigureRow, 9);
  EXPECT_FALSE(run.OnLadder);
  EXPECT_EQ(FigureOnScreen(), Standing());
  FallStep(run);  // the ladder's top carries it
  EXPECT_EQ(run.FigureRow, 9);
}

// Going down is refused by walls only when all three cells under the feet block; after that the
// centre cell alone has to be part of a ladder. So "==[" fails although a ladder starts under the
// right foot, while "=[=" moves the figure to column 11 and "H]=" to column 9.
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
    run.Map = MapImage{};
    FillRow(run.Map, 20, CellWallDouble);
    Lay({c.under}, 13, 9);
    PlaceFigure(10, 10);
    fake.pauses.clear();
    TakeSent();
    // This must be read before the climb, because drawing flips the flag, and the flag carries
    // over from one case to the next.
    const std::string picture = run.Frames.climb ? PictureClimbA : PictureClimbB;
    ClimbDown(run);
    // Erased at the old column, drawn climbing at the ladder's middle.
    EXPECT_EQ(TakeSent(), c.goes ? ESC + "[11;10H" + PictureBlank + ESC + "[12;" + std::to_string(c.column) + "H" +
                                       picture
                                 : "");
    EXPECT_EQ(run.FigureRow, c.goes ? 11 : 10);
    EXPECT_EQ(run.FigureColumn, c.column);
    EXPECT_EQ(run.OnLadder, c.goes);
    EXPECT_TRUE(fake.pauses.empty());  // the first step down has no pause
  }
}

TEST_F(FigureTest, ClimbingDownLeavesTheLadderAtItsFoot) {
  run.Map = MapImage{};
  FillRow(run.Map, 20, CellWallDouble);
  for (int row = 13; row <= 16; ++row) Lay({"[H]"}, row, 9);
  PlaceFigure(10, 10);
  ClimbDown(run);
  EXPECT_TRUE(run.OnLadder);
  fake.pauses.clear();
  ClimbDown(run);
  EXPECT_EQ(run.FigureRow, 12);
  EXPECT_EQ(fake.pauses.size(), 10u);
  while (run.OnLadder) ClimbDown(run);
  // The ladder ends at row 16. With the head on 16 the figure still touches it, so one more step
  // down is made; on 17 it covers rows 17 to 19 and stands on the floor at row 20.
  EXPECT_EQ(run.FigureRow, 17);
  EXPECT_EQ(FigureOnScreen(), Standing());
  ClimbDown(run);  // the floor blocks
  EXPECT_EQ(run.FigureRow, 17);
}

// --- Jumping -------------------------------------------------------------------

TEST_F(FigureTest, UnhinderedJumpRisesFourFliesTwoAndSinksToTheFloor) {
  JumpRight(run);
  EXPECT_EQ(run.JumpPhase, 1);
  EXPECT_EQ(run.FigureColumn, 11);
  EXPECT_EQ(run.FigureRow, 16);
  // The start, every phase and the landing each take five shot steps.
  EXPECT_EQ(fake.pauses, std::vector<uint32_t>(5, 50));
  std::vector<std::pair<int, int>> path;
  while (run.JumpPhase != 0) {
    fake.pauses.clear();
    ContinueJump(run);
    path.emplace_back(run.FigureColumn, run.FigureRow);
    EXPECT_EQ(fake.pauses, std::vector<uint32_t>(5, 50)) << "phase ending at column " << run.FigureColumn;
  }
  // The start has already moved to (11, 16). Phases 1 to 3 rise to row 13, phases 4 and 5 fly
  // level, and phases 6 to 9 sink one row each. Phase 10 finds the floor and lands without moving,
  // which is why the last place appears twice.
  const std::vector<std::pair<int, int>> expected = {{12, 15}, {13, 14}, {14, 13}, {15, 13}, {16, 13},
                                                     {17, 14}, {18, 15}, {19, 16}, {20, 17}, {20, 17}};
  EXPECT_EQ(path, expected);
  EXPECT_EQ(FigureOnScreen(), Standing());
}

// Nothing lies under the sinking flight here, so the jump runs through phase 15 and is ended by
// phase 16. The start and 15 moves make 16 columns. Ending in mid-air is normal: FallStep carries
// on from there.
TEST_F(FigureTest, LongJumpEndsAfterSixteenColumns) {
  Lay({"========="}, 8, 3);  // a high ledge with a long drop after it
  PlaceFigure(10, 5);
  RunJump(true);
  EXPECT_EQ(run.JumpPhase, 0);
  EXPECT_EQ(run.FigureColumn, 26);
  EXPECT_EQ(run.FigureRow, 11);  // up 4 rows, down 10
  FallStep(run);
  EXPECT_EQ(run.FigureRow, 12);
}

TEST_F(FigureTest, JumpLeftIsTheMirrorImage) {
  PlaceFigure(40, 17);
  RunJump(false);
  EXPECT_EQ(run.FigureColumn, 30);
  EXPECT_EQ(run.FigureRow, 17);
}

// The start tests both columns ahead with the head one row higher, and it does so before erasing,
// so a refused jump leaves the screen untouched.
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
    run.Map = MapImage{};
    FillRow(run.Map, 20, CellWallDouble);
    run.Map.SetCell(c.column, c.row, CellWallDouble);
    PlaceFigure(10, 17);
    TakeSent();
    JumpRight(run);
    EXPECT_EQ(run.JumpPhase, 0);
    EXPECT_EQ(run.FigureColumn, 10);
    EXPECT_EQ(TakeSent(), "");
  }
}

TEST_F(FigureTest, RisingIsCutShortByEitherColumnAhead) {
  for (const int column : {12, 13}) {
    SCOPED_TRACE(column);
    run.Map = MapImage{};
    FillRow(run.Map, 20, CellWallDouble);
    // The start tests columns 11 and 12 from row 16 down, so row 15 is out of its reach. The first
    // phase, from (11, 16), tests columns 12 and 13 from row 15 down and meets the wall in either.
    run.Map.SetCell(column, 15, CellWallDouble);  // clear of the start's own test
    PlaceFigure(10, 17);
    JumpRight(run);
    ASSERT_EQ(run.JumpPhase, 1);
    fake.pauses.clear();
    ContinueJump(run);
    // Only the phase ends: no move, no landing, no pause.
    EXPECT_EQ(run.JumpPhase, 0);
    EXPECT_EQ(run.FigureColumn, 11);
    EXPECT_EQ(run.FigureRow, 16);
    EXPECT_TRUE(fake.pauses.empty());
    FallStep(run);
    EXPECT_EQ(run.FigureRow, 17);
  }
}

// The platform spans columns 15 to 17. At (14, 13) the right foot is over column 15, but rising
// phases do not ask for ground; phase 4 is the first that does, and it lands the figure where it
// is.
TEST_F(FigureTest, JumpLandsOnGroundMetInTheLevelFlight) {
  Lay({"==="}, 16, 15);  // under the feet once the figure flies level
  RunJump(true);
  EXPECT_EQ(run.FigureColumn, 14);
  EXPECT_EQ(run.FigureRow, 13);
  EXPECT_EQ(FigureOnScreen(), Standing());
  FallStep(run);
  EXPECT_EQ(run.FigureRow, 13);
}

TEST_F(FigureTest, JumpIsRefusedInTheAirOnALadderAndAtTheTop) {
  PlaceFigure(10, 12);  // nothing under the feet
  JumpRight(run);
  EXPECT_EQ(run.JumpPhase, 0);
  PlaceFigure(10, 17);
  run.OnLadder = true;
  JumpRight(run);
  EXPECT_EQ(run.JumpPhase, 0);
  run.OnLadder = false;
  run.JumpPhase = 4;
  JumpRight(run);
  EXPECT_EQ(run.JumpPhase, 4);
  run.JumpPhase = 0;
  run.Map = MapImage{};
  // Ground is laid right under a head on row 1, so the refusal comes from the height and not from
  // missing footing.
  Lay({"==="}, 4, 9);
  PlaceFigure(10, 1);
  JumpRight(run);
  EXPECT_EQ(run.JumpPhase, 0);
}

TEST_F(FigureTest, CeilingTwoRowsUpCutsTheJumpShortAndTheFigureFallsBack) {
  FillRow(run.Map, 15, CellWallDouble);
  JumpRight(run);
  EXPECT_EQ(run.FigureRow, 16);
  EXPECT_EQ(run.JumpPhase, 1);
  // Within one game step the jump has to be ended before falling is tried, since FallStep does
  // nothing while JumpPhase is set. That brings the figure back to row 17 in the same step.
  GameStep(run);
  EXPECT_EQ(run.JumpPhase, 0);
  EXPECT_EQ(run.FigureRow, 17);
  EXPECT_EQ(run.FigureColumn, 11);
  EXPECT_EQ(FigureOnScreen(), Standing());
}

TEST_F(FigureTest, JumpLandsOnAPlatformMetInTheSinkingFlight) {
  Lay({std::string(10, '=')}, 17, 18);
  RunJump(true);
  EXPECT_EQ(run.JumpPhase, 0);
  EXPECT_EQ(run.FigureColumn, 17);
  EXPECT_EQ(run.FigureRow, 14);  // feet on the platform's row 17
  EXPECT_TRUE(StandsFirm(run));
  EXPECT_EQ(FigureOnScreen(), Standing());
  const std::string landing = ESC + "[15;17H" + PictureStanding;
  const std::string sent = TakeSent();
  // Without this check a shorter output would make the unsigned subtraction below wrap round, and
  // substr would throw instead of the test failing clearly.
  ASSERT_GE(sent.size(), landing.size());
  EXPECT_EQ(sent.substr(sent.size() - landing.size()), landing);
  FallStep(run);
  EXPECT_EQ(run.FigureRow, 14);
}

TEST_F(FigureTest, JumpAgainstTheRightEdgeEndsThroughTheColumnTest) {
  PlaceFigure(74, 17);
  JumpRight(run);
  ContinueJump(run);
  ContinueJump(run);
  ContinueJump(run);
  EXPECT_EQ(run.FigureColumn, 78);
  // Start and three rising phases take the centre from 74 to 78; phase 4 then tests columns 79 and
  // 80.
  EXPECT_EQ(run.JumpPhase, 4);
  ContinueJump(run);  // column 80 is blocked: the jump lands where it is
  EXPECT_EQ(run.JumpPhase, 0);
  EXPECT_EQ(run.FigureColumn, 78);
  EXPECT_EQ(run.FigureRow, 13);
  FallStep(run);
  EXPECT_EQ(run.FigureRow, 14);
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
    run.Map = MapImage{};
    FillRow(run.Map, 20, CellWallDouble);
    // The score is cleared for each case, so 1 means that this case's own object was taken, and
    // taken once.
    run.LevelScore = 0;
    PlaceFigure(10, 17);
    run.Map.SetCell(c.column, c.row, CellBonus);
    RunJump(true);
    EXPECT_EQ(run.LevelScore, 1);
    EXPECT_EQ(run.Map.Cell(c.column, c.row), CellEmpty);
    EXPECT_EQ(run.FigureColumn, 20);  // the jump went on to its usual end
    EXPECT_EQ(run.FigureRow, 17);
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
    // A reference is enough, because the pictures are namespace-scope objects that outlive the
    // table.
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
    // The filled block is 5 x 5, one cell wider on each side than a picture can cover, so a stray
    // write beside or below it shows as a missing "#".
    for (int row = 9; row <= 13; ++row)
      for (int column = 38; column <= 42; ++column) fake.screen.At(column, row) = {'#', 0x07};
    TakeSent();
    DoorWriteAt(40, 10, c.picture);
    std::vector<std::string> shown;
    // Screen columns count from 1 and string positions from 0, so position 38 is column 39, the
    // one left of the head.
    for (int row = 10; row <= 12; ++row) shown.push_back(fake.ScreenRow(row).substr(38, 3));
    EXPECT_EQ(shown, c.cells);
    EXPECT_EQ(fake.ScreenRow(13).substr(37, 5), "#####");  // nothing below the legs
    EXPECT_EQ(TakeSent().find('\n'), std::string::npos);
  }
}

}  // namespace
