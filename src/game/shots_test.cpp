/*
 * Checks the figure's shots by what they leave behind: slots, ammunition, map cells, kill counts,
 * and the exact output and pauses. Tests shoot through the key commands, put a shot straight into
 * a slot and step it with MoveShots, or call the hit code directly. Output gathers until TakeSent
 * hands it over, so a test empties it just before the action it compares. Escape sequences name
 * rows one higher than the map does: map row 18 is sent as 19.
 */
#include "game/shots.h"

#include <set>

#include "game/figure.h"
#include "game/figure_pictures.h"
#include "testing/game_test_fixture.h"
#include "game/play_screen.h"

namespace {

const std::string kShot = "\x1b[31;1;40m-";

class ShotsTest : public GameTest {
 protected:
  ShotsTest() {
    FillRow(run.Map, 20, CellWallDouble);
    // The body row is 17 + 1 = 18, so shots start at column 22 or 18 of row 18, clear of the wall
    // in row 20.
    PlaceFigure(20, 17);
    run.Ammo = 10;
    // Drops the output of the set-up, so that a test sees its own only.
    TakeSent();
  }

  // Overwrites a slot, counted from 1, without spending ammunition or checking the start cell; a
  // shot can thus begin anywhere, even at the map's edge.
  void Fly(int slot, int column, int row, int direction) {
    run.ShotSlots[static_cast<std::size_t>(slot - 1)] = ShotSlot{static_cast<int16_t>(column), static_cast<int16_t>(row),
                                                             static_cast<int16_t>(direction), kShot};
  }

  // Runs shot steps until no shot is in flight (at most `limit`).
  void FlyOut(int limit = 100) {
    // A shot needs at most 80 steps to cross the map and leave it, so 100 are enough; the limit
    // keeps a shot that is never freed from hanging the test.
    for (int i = 0; i < limit && ShotsInFlight(run) > 0; ++i) MoveShots(run);
  }
};

TEST_F(ShotsTest, ShootingRightCostsOneShotAndStartsBesideTheBody) {
  ShootRight(run);
  EXPECT_EQ(run.Ammo, 9);
  // The order matters: ammunition first, then the figure blanked and redrawn, then the shot at
  // column 20 + 2 = 22, and last the cursor back at the figure.
  const std::string expected = ESC + "[22;32H" + ESC + "[0;30;47m9 " + std::string(8, '\xC4') + ESC + "[0m" + ESC +
                               "[18;20H" + PictureBlank + ESC + "[18;20H" + PictureShootRight + ESC + "[31;1;40m" +
                               ESC + "[19;22H-" + ESC + "[0m" + ESC + "[18;20H";
  EXPECT_EQ(TakeSent(), expected);
  EXPECT_EQ(run.ShotSlots[0].Column, 22);
  EXPECT_EQ(run.ShotSlots[0].Row, 18);
  EXPECT_EQ(run.ShotSlots[0].Direction, 1);
  EXPECT_EQ(run.ShotSlots[0].Text, kShot);
  EXPECT_EQ(ScreenAt(22, 18), '-');
  EXPECT_EQ(ScreenAt(21, 18), '\xCD');
}

TEST_F(ShotsTest, ShootingLeftIsTheMirrorImage) {
  ShootLeft(run);
  EXPECT_EQ(run.ShotSlots[0].Column, 18);
  EXPECT_EQ(run.ShotSlots[0].Direction, -1);
  EXPECT_NE(TakeSent().find(ESC + "[18;20H" + PictureShootLeft + ESC + "[31;1;40m" + ESC + "[19;18H-"),
            std::string::npos);
}

TEST_F(ShotsTest, SixthShotWhileFiveFlyDoesNothing) {
  // No shot step runs in between, so all five start at column 22: a shot in flight does not make
  // its cell occupied.
  for (int i = 0; i < 5; ++i) ShootRight(run);
  EXPECT_EQ(ShotsInFlight(run), 5);
  EXPECT_EQ(run.Ammo, 5);
  TakeSent();
  ShootRight(run);
  ShootLeft(run);
  EXPECT_EQ(run.Ammo, 5);
  EXPECT_EQ(TakeSent(), "");

  // The lowest free slot is used again.
  run.ShotSlots[2].Direction = 0;
  ShootLeft(run);
  EXPECT_EQ(run.ShotSlots[2].Direction, -1);
}

TEST_F(ShotsTest, ShootingKeysDoNothingWithoutAmmunitionOnALadderOrAgainstAWall) {
  struct Case {
    const char* name;
    int16_t ammo;
    bool onLadder;
    bool wallBeside;
  };
  const std::vector<Case> cases = {
      {"no ammunition", 0, false, false},
      {"on a ladder", 10, true, false},
      {"wall beside the body row", 10, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.Ammo = c.ammo;
    run.OnLadder = c.onLadder;
    // Both start cells, 20 + 2 and 20 - 2, are set anew in each case. On the left even a thin wall
    // refuses the shot instead of being destroyed.
    run.Map.SetCell(22, 18, c.wallBeside ? CellWallDouble : CellEmpty);
    run.Map.SetCell(18, 18, c.wallBeside ? CellThinWall : CellEmpty);
    TakeSent();
    ShootRight(run);
    ShootLeft(run);
    EXPECT_EQ(run.Ammo, c.ammo);
    EXPECT_EQ(ShotsInFlight(run), 0);
    EXPECT_EQ(TakeSent(), "");
  }
}

TEST_F(ShotsTest, ShootingWhileJumpingIsAllowed) {
  // Shoot looks at OnLadder only, so the jump phase must not matter.
  run.JumpPhase = 7;
  ShootRight(run);
  EXPECT_EQ(ShotsInFlight(run), 1);
}

TEST_F(ShotsTest, NoShotStartsOffTheMapAtTheLeftEdge) {
  // The shot would start at column 2 - 2 = 0, off the map, which has to count as occupied before
  // any ammunition is spent.
  PlaceFigure(2, 17);
  ShootLeft(run);
  EXPECT_EQ(run.Ammo, 10);
  EXPECT_EQ(ShotsInFlight(run), 0);
}

TEST_F(ShotsTest, ShotStepMovesEachShotOneColumnThenPauses) {
  Fly(1, 30, 10, -1);
  Fly(3, 50, 12, 1);
  MoveShots(run);
  // Slots are served in order. The left shot needs a second cursor move to reach column 29; after
  // the right shot's blank at 50 the cursor already stands at 51.
  EXPECT_EQ(TakeSent(), ESC + "[11;30H " + ESC + "[11;29H" + kShot + ESC + "[0m" + ESC + "[13;50H " + kShot + ESC + "[0m");
  EXPECT_EQ(run.ShotSlots[0].Column, 29);
  EXPECT_EQ(run.ShotSlots[2].Column, 51);
  EXPECT_EQ(ScreenAt(29, 10), '-');
  EXPECT_EQ(ScreenAt(30, 10), ' ');
  EXPECT_EQ(ScreenAt(51, 12), '-');
  EXPECT_EQ(fake.pauses, std::vector<uint32_t>{50});

  fake.pauses.clear();
  run.ShotSlots.fill(ShotSlot{});
  MoveShots(run);  // the pause is there with nothing in flight too
  EXPECT_EQ(fake.pauses, std::vector<uint32_t>{50});
}

TEST_F(ShotsTest, ShotLeavingTheMapIsFreedWithoutAHit) {
  Fly(1, 1, 10, -1);
  Fly(2, 80, 11, 1);
  MoveShots(run);
  EXPECT_EQ(ShotsInFlight(run), 0);
  // Columns 0 and 81 are off the map: the old cells are blanked, but no X is drawn and no hit
  // pause is added.
  EXPECT_EQ(TakeSent(), ESC + "[11;1H " + ESC + "[12;80H ");
  EXPECT_EQ(fake.pauses, std::vector<uint32_t>{50});
}

TEST_F(ShotsTest, StruckCellsShowAnXThenThemselves) {
  struct Case {
    const char* name;
    uint8_t code;
    uint8_t after;
    std::string redrawn;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"thin wall is destroyed", CellThinWall, CellEmpty, ESC + "[0m ", ""},
      {"bonus is destroyed", CellBonus, CellEmpty, ESC + "[0m ", "Hey! You just destroyed a bonus!"},
      {"wall only flashes", CellWallDouble, CellWallDouble, ESC + "[1;37;44m\xCD", ""},
      {"health pack only flashes", CellHealth, CellHealth, ESC + "[37;1;41m+", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise the bonus case's message would still stand in the cases after it.
    run.MessageText.clear();
    run.Map.SetCell(31, 10, c.code);
    // One step takes the shot from column 30 into the cell under test at 31.
    Fly(1, 30, 10, 1);
    TakeSent();
    fake.pauses.clear();
    MoveShots(run);
    EXPECT_EQ(ShotsInFlight(run), 0);
    EXPECT_EQ(run.Map.Cell(31, 10), c.after);
    EXPECT_EQ(run.LevelScore, 0);
    EXPECT_EQ(run.MessageText, c.message);
    const std::string sent = TakeSent();
    // Only the start and the end of the output are compared, since a bonus puts its message
    // between the X and the redrawn cell.
    const std::string hit = ESC + "[11;30H " + ESC + "[11;31H" + ESC + "[1;31;40mX";
    EXPECT_EQ(sent.substr(0, hit.size()), hit);
    const std::string redraw = ESC + "[11;31H" + c.redrawn + ESC + "[0m";
    ASSERT_GE(sent.size(), redraw.size());
    EXPECT_EQ(sent.substr(sent.size() - redraw.size()), redraw);
    // The X stands a quarter second, then the shot step's own pause.
    EXPECT_EQ(fake.pauses, (std::vector<uint32_t>{250, 50}));
  }
}

TEST_F(ShotsTest, CritterWithThreeHitPointsNeedsThreeHits) {
  // Slot 4, column 40, row 18, two columns wide and one row high, 3 hit points, kind 7; its kills
  // are therefore counted at index 6.
  AddCritter(4, 40, 18, 0, 2, 1, 3, 7).SetBlank("..");
  for (int hit = 1; hit <= 2; ++hit) {
    SCOPED_TRACE(hit);
    // From column 38 the first step reaches 39 and the second strikes the critter at 40.
    Fly(1, 38, 18, 1);
    TakeSent();
    FlyOut();
    EXPECT_EQ(run.Map.Critter(4).HitPoints(), 3 - hit);
    EXPECT_TRUE(run.Map.Critter(4).Present());
    EXPECT_EQ(Count(TakeSent(), "\a"), 1);  // each hit beeps
    EXPECT_EQ(UserRecord.KillCounts[6], 0);
  }
  Fly(1, 38, 18, 1);
  TakeSent();
  FlyOut();
  EXPECT_FALSE(run.Map.Critter(4).Present());
  EXPECT_EQ(UserRecord.KillCounts[6], 1);
  const std::string sent = TakeSent();
  // The first bell is the hit, the second the kill, sent after the cursor has moved to the critter
  // and before its blank.
  EXPECT_NE(sent.find("\a" + ESC + "[19;40H\a.."), std::string::npos);
  const std::set<std::string> praise = {"Got 'Em!", "Nice Shooting!", "Scratch annother critter!"};
  EXPECT_EQ(praise.count(run.MessageText), 1u);
  EXPECT_EQ(ScreenAt(41, 18), '.');  // its blank; the struck cell is redrawn after
  EXPECT_EQ(ScreenAt(40, 18), ' ');
  // The slot stays empty: the next shot flies through.
  Fly(1, 38, 18, 1);
  MoveShots(run);
  MoveShots(run);
  EXPECT_EQ(run.ShotSlots[0].Column, 40);
  EXPECT_EQ(ShotsInFlight(run), 1);
}

TEST_F(ShotsTest, KillsAreCountedOnlyForKindsOneToTwenty) {
  // Pairs of kind and expected index, kind - 1; -1 means the critter dies but nothing is counted.
  const std::vector<std::pair<int, int>> cases = {{1, 0}, {20, 19}, {0, -1}, {21, -1}, {-3, -1}};
  for (const auto& [kind, index] : cases) {
    SCOPED_TRACE(kind);
    UserRecord.KillCounts.fill(0);
    AddCritter(1, 40, 18, 0, 1, 1, 1, kind);
    ShotHits(run, 40, 18);
    EXPECT_FALSE(run.Map.Critter(1).Present());
    // The sum over all counters also catches a kill counted at a wrong index.
    uint32_t total = 0;
    for (uint16_t count : UserRecord.KillCounts) total += count;
    EXPECT_EQ(total, index >= 0 ? 1u : 0u);
    if (index >= 0) {
      EXPECT_EQ(UserRecord.KillCounts[static_cast<std::size_t>(index)], 1);
    }
  }
}

TEST_F(ShotsTest, OneShotHitsEveryCritterAtTheStruckCellAndNoOther) {
  // Critter 1 covers columns 40 to 42 and critter 2 rows 17 to 18 of column 42, so both include
  // (42, 18); critter 3 at column 43 just misses it.
  AddCritter(1, 40, 18, 0, 3, 1, 1, 2);
  AddCritter(2, 42, 17, 0, 1, 2, 2, 3);
  AddCritter(3, 43, 18, 0, 1, 1, 1, 4);
  ShotHits(run, 42, 18);
  EXPECT_FALSE(run.Map.Critter(1).Present());
  EXPECT_EQ(run.Map.Critter(2).HitPoints(), 1);
  EXPECT_EQ(run.Map.Critter(3).HitPoints(), 1);
  EXPECT_EQ(UserRecord.KillCounts[1], 1);
  EXPECT_EQ(UserRecord.KillCounts[2], 0);

  // A cell with no live critter counts no kill.
  UserRecord.KillCounts.fill(0);
  run.Map.SetCell(60, 18, CellWallDouble);
  ShotHits(run, 60, 18);
  ShotHits(run, 40, 18);  // where the killed critter stood
  for (uint16_t count : UserRecord.KillCounts) EXPECT_EQ(count, 0);
}

TEST_F(ShotsTest, PraiseIsOneOfThreeMessages) {
  std::set<std::string> seen;
  // With equal odds, 60 draws miss one of the three messages less than once in a billion runs.
  for (int i = 0; i < 60; ++i) {
    PraiseKill(run);
    seen.insert(run.MessageText);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"Got 'Em!", "Nice Shooting!", "Scratch annother critter!"}));
}

TEST_F(ShotsTest, ShotsKeepFlyingWhileTheFigureWalks) {
  ShootLeft(run);
  WalkRight(run);
  // Twenty shot steps: the shot has flown from column 18 to column 1 and off.
  EXPECT_EQ(ShotsInFlight(run), 0);
  ShootLeft(run);
  // The walk has moved the figure, so the start column is read from the slot; five delay steps
  // must then move the shot five columns.
  const int16_t from = run.ShotSlots[0].Column;
  AnimationDelay(run, 5);
  EXPECT_EQ(run.ShotSlots[0].Column, from - 5);
}

}  // namespace
