#include "game/objects.h"

#include <fstream>

#include "game/figure.h"
#include "testing/game_test_fixture.h"
#include "maps/map_store.h"
#include "maps/sysop_maps.h"
#include "game/play_screen.h"

namespace {

class ObjectsTest : public GameTest {
 protected:
  ObjectsTest() {
    LevelTable[1].MapName = "5.Map";  // the store's block A
    LevelCount = 1;
    UserRecord.CurrentLevel = 1;
    StartRunOfLevel(run, 1);
    FillRow(run.Map, 20, CellWallDouble);
    PlaceFigure(10, 17);
    TakeSent();
  }

  // Image `index` of the level's group as stored.
  MapImage StoredImage(int16_t index) {
    const MapImage saved = run.Map;
    LoadMap("5.Map", index, run.Map, run.SysopMaps());
    const MapImage stored = run.Map;
    run.Map = saved;
    return stored;
  }

  // Makes the level's portals lead to a sysop's map laid out here (every
  // index loads it): a floor on row 20, the start at (5, 17), the goal at
  // column 70 and nothing else. The map in play and the figure stay.
  void PortalsLeadToALaidOutMap() {
    std::string text = "# portal target\ntitle The Target\ngrid\n";
    for (int row = 1; row <= 20; ++row) {
      std::string line;
      if (row == 17) line = std::string(4, ' ') + "@" + std::string(64, ' ') + "G";
      if (row == 20) line = std::string(80, '=');
      text += line + "\n";
    }
    std::ofstream("target.map", std::ios::binary) << text + "end\n";
    ASSERT_TRUE(TestSysopMaps().Add("target.map").empty());
    LevelTable[1].MapName = "target.map";
    const MapImage map = run.Map;
    const int16_t column = run.FigureColumn, row = run.FigureRow;
    StartRunOfLevel(run, 1);
    run.Map = map;
    PlaceFigure(column, row);
  }
};

TEST_F(ObjectsTest, EachObjectHasItsEffect) {
  struct Case {
    const char* name;
    uint8_t code;
    int16_t health, ammo, score;
    bool complete;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"health pack", CellHealth, 6, 2, 0, false, "Health Power-Up!"},
      {"ammunition pack", CellAmmo, 5, 5, 0, false, "Ammo!"},
      {"bonus", CellBonus, 5, 2, 1, false, "Bonus!"},
      {"goal", CellGoal, 5, 2, 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.Health = 5;
    run.Ammo = 2;
    run.LevelScore = 0;
    run.LevelComplete = false;
    run.MessageText.clear();
    run.Map.SetCell(30, 8, c.code);
    DrawCell(run, 30, 8);
    EXPECT_TRUE(TakeObject(run, 30, 8));
    EXPECT_EQ(run.Map.Cell(30, 8), CellEmpty);
    EXPECT_EQ(ScreenAt(30, 8), ' ');
    EXPECT_EQ(run.Health, c.health);
    EXPECT_EQ(run.Ammo, c.ammo);
    EXPECT_EQ(run.LevelScore, c.score);
    EXPECT_EQ(run.LevelComplete, c.complete);
    EXPECT_EQ(run.MessageText, c.message);
  }
}

TEST_F(ObjectsTest, ObjectBytesAndPanelRedraws) {
  run.Map.SetCell(30, 8, CellAmmo);
  run.Ammo = 9;
  TakeObject(run, 30, 8);
  EXPECT_EQ(TakeSent(), ESC + "[9;30H " + ESC + "[23;70H" + ESC + "[0;1mAmmo!" + ESC + "[22;32H" + ESC +
                            "[0;30;47m12 " + std::string(8, '\xC4') + ESC + "[0m");
  run.Map.SetCell(30, 8, CellBonus);
  TakeObject(run, 30, 8);
  EXPECT_EQ(TakeSent(), ESC + "[9;30H " + ESC + "[23;69H" + ESC + "[0;1mBonus!" + ESC + "[22;53H" + ESC +
                            "[0;30;47m1 " + std::string(8, '\xC4') + ESC + "[0m");
}

TEST_F(ObjectsTest, HealthPackAtFullHealthIsTakenSilently) {
  run.Map.SetCell(30, 8, CellHealth);
  run.Health = 10;
  EXPECT_TRUE(TakeObject(run, 30, 8));
  EXPECT_EQ(run.Map.Cell(30, 8), CellEmpty);
  EXPECT_EQ(run.Health, 10);
  EXPECT_EQ(run.MessageText, "");
  EXPECT_EQ(TakeSent(), ESC + "[9;30H " + ESC + "[22;10H" + ESC + "[0;32;47m" + std::string(10, '\xFE') + ESC + "[0m");

  run.Map.SetCell(30, 8, CellHealth);
  run.Health = 9;
  TakeObject(run, 30, 8);
  EXPECT_EQ(run.Health, 10);
  EXPECT_EQ(run.MessageText, "Health Power-Up!");
  // The message comes before the blank, unlike the other objects'.
  EXPECT_EQ(TakeSent(), ESC + "[23;59H" + ESC + "[0;1mHealth Power-Up!" + ESC + "[9;30H " + ESC + "[22;10H" + ESC +
                            "[0;32;47m" + std::string(10, '\xFE') + ESC + "[0m");
}

TEST_F(ObjectsTest, EverythingElseIsLeftAlone) {
  for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 255}) {
    SCOPED_TRACE(code);
    run.Map.SetCell(30, 8, static_cast<uint8_t>(code));
    TakeSent();
    EXPECT_FALSE(TakeObject(run, 30, 8));
    EXPECT_EQ(run.Map.Cell(30, 8), code);
    EXPECT_EQ(TakeSent(), "");
  }
}

TEST_F(ObjectsTest, TwoObjectsInOneColumnAreBothTakenTopFirst) {
  run.Map.SetCell(12, 17, CellBonus);
  run.Map.SetCell(12, 18, CellAmmo);
  WalkRight(run);
  EXPECT_EQ(run.LevelScore, 1);
  EXPECT_EQ(run.Ammo, 3);
  EXPECT_EQ(run.MessageText, "Ammo!");
  EXPECT_EQ(run.FigureColumn, 12);
  const std::string sent = TakeSent();
  ASSERT_NE(sent.find(ESC + "[18;12H "), std::string::npos);
  EXPECT_LT(sent.find(ESC + "[18;12H "), sent.find(ESC + "[19;12H "));
}

TEST_F(ObjectsTest, ObjectBehindAWallCellInTheSameColumnStopsTheWalk) {
  run.Map.SetCell(12, 17, CellHealth);
  run.Map.SetCell(12, 19, CellWallDouble);
  run.Health = 4;
  WalkRight(run);
  EXPECT_EQ(run.Health, 5);  // taken all the same
  EXPECT_EQ(run.FigureColumn, 10);
}

TEST_F(ObjectsTest, FallingOntoAPackDoesNotTakeIt) {
  run.Map.SetCell(10, 13, CellHealth);
  run.Health = 5;
  PlaceFigure(10, 4);
  for (int step = 0; step < 20; ++step) FallStep(run);
  EXPECT_EQ(run.FigureRow, 10);
  EXPECT_EQ(run.Health, 5);
  EXPECT_EQ(run.Map.Cell(10, 13), CellHealth);
}

TEST_F(ObjectsTest, PortalLeadsToItsTargetKeepingHealthAmmunitionAndScore) {
  run.Map.SetCell(30, 8, CellPortal3);
  run.Map.Portal(3).SetTargetColumn(40);
  run.Map.Portal(3).SetTargetRow(6);
  run.Map.Portal(3).SetMapIndex(2);
  run.Map.Portal(1).SetMapIndex(4);
  run.Health = 4;
  run.Ammo = 7;
  run.LevelScore = 3;
  run.JumpPhase = 6;
  run.OnLadder = true;
  ShowMessage(run, "Bonus!");
  run.ShotSlots[1] = ShotSlot{20, 5, 1, ESC + "[31;1;40m-"};

  EXPECT_TRUE(TakeObject(run, 30, 8));

  MapImage expected = StoredImage(2);
  expected.SetStartColumn(40);
  expected.SetStartRow(6);
  EXPECT_TRUE(run.Map.bytes == expected.bytes);
  EXPECT_EQ(run.FigureColumn, 40);
  EXPECT_EQ(run.FigureRow, 6);
  EXPECT_EQ(run.JumpPhase, 0);
  EXPECT_FALSE(run.OnLadder);
  EXPECT_EQ(run.MessageText, "");
  for (const ShotSlot& slot : run.ShotSlots) EXPECT_EQ(slot.Direction, 0);
  EXPECT_EQ(run.Health, 4);
  EXPECT_EQ(run.Ammo, 7);
  EXPECT_EQ(run.LevelScore, 3);
  EXPECT_FALSE(run.LevelComplete);
  const std::string sent = TakeSent();
  EXPECT_NE(sent.find(ESC + "[2J"), std::string::npos);  // the new map is drawn whole
  EXPECT_NE(sent.find(ESC + "[7;40HO"), std::string::npos);
}

TEST_F(ObjectsTest, ComingBackThroughAPortalBringsTheStoredMapBack) {
  LoadMap("5.Map", 1, run.Map, run.SysopMaps());
  const MapImage stored = run.Map;
  // Take something away from the map, then go through a portal to the same
  // image.
  run.Map.SetCell(5, 5, CellPortal1);
  run.Map.Portal(1).SetTargetColumn(stored.StartColumn());
  run.Map.Portal(1).SetTargetRow(stored.StartRow());
  run.Map.Portal(1).SetMapIndex(1);
  run.Map.Critter(1).SetColumn(0);
  TakeObject(run, 5, 5);
  EXPECT_TRUE(run.Map.bytes == stored.bytes);
}

TEST_F(ObjectsTest, WalkingIntoAPortalGoesOnFromTheTarget) {
  PortalsLeadToALaidOutMap();
  // The column test that took the portal goes on testing the same column on
  // the new map, which is free there: the figure walks on from the target.
  const int column = 10, row = 17;
  PlaceFigure(2, 17);
  run.Map.SetCell(4, 18, CellPortal2);
  run.Map.Portal(2).SetTargetColumn(column);
  run.Map.Portal(2).SetTargetRow(row);
  run.Map.Portal(2).SetMapIndex(3);
  WalkRight(run);
  EXPECT_EQ(run.Map.MapTitle(), "The Target");
  EXPECT_EQ(run.FigureRow, row);
  EXPECT_EQ(run.FigureColumn, column + 2);  // both steps of the walk, on the new map
}

TEST_F(ObjectsTest, PortalTakenInTheWalksSecondStepLeavesNoSecondFigure) {
  PortalsLeadToALaidOutMap();
  // The second step's column test takes the portal; the same column is free
  // on the new map, so the walk goes on there.
  const int column = 10, row = 17;
  PlaceFigure(2, 17);
  run.Map.SetCell(5, 18, CellPortal4);
  run.Map.Portal(4).SetTargetColumn(column);
  run.Map.Portal(4).SetTargetRow(row);
  run.Map.Portal(4).SetMapIndex(3);
  WalkRight(run);
  ASSERT_EQ(run.Map.MapTitle(), "The Target");
  EXPECT_EQ(run.FigureRow, row);
  EXPECT_EQ(run.FigureColumn, column + 1);
  EXPECT_EQ(FigureOnScreen(), (std::vector<std::string>{" O ", "/\xB3\\", "/ \\"}));
  // Where the new map's screen first showed the figure, only the map is left.
  EXPECT_EQ(ScreenAt(column, row), ' ');
  EXPECT_EQ(ScreenAt(column - 1, row + 1), ' ');
  EXPECT_EQ(ScreenAt(column - 1, row + 2), ' ');
}

}  // namespace
