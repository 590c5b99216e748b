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
    StartRunOfLevel(1);
    FillRow(InPlay().Map, 20, CellWallDouble);
    PlaceFigure(10, 17);
    TakeSent();
  }

  // Image `index` of the level's group as stored.
  static MapImage StoredImage(int16_t index) {
    const MapImage saved = InPlay().Map;
    LoadMap("5.Map", index, InPlay().Map, InPlay().SysopMaps());
    const MapImage stored = InPlay().Map;
    InPlay().Map = saved;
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
    const MapImage map = InPlay().Map;
    const int16_t column = InPlay().FigureColumn, row = InPlay().FigureRow;
    StartRunOfLevel(1);
    InPlay().Map = map;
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
    InPlay().Health = 5;
    InPlay().Ammo = 2;
    InPlay().LevelScore = 0;
    InPlay().LevelComplete = false;
    InPlay().MessageText.clear();
    InPlay().Map.SetCell(30, 8, c.code);
    DrawCell(30, 8);
    EXPECT_TRUE(TakeObject(30, 8));
    EXPECT_EQ(InPlay().Map.Cell(30, 8), CellEmpty);
    EXPECT_EQ(ScreenAt(30, 8), ' ');
    EXPECT_EQ(InPlay().Health, c.health);
    EXPECT_EQ(InPlay().Ammo, c.ammo);
    EXPECT_EQ(InPlay().LevelScore, c.score);
    EXPECT_EQ(InPlay().LevelComplete, c.complete);
    EXPECT_EQ(InPlay().MessageText, c.message);
  }
}

TEST_F(ObjectsTest, ObjectBytesAndPanelRedraws) {
  InPlay().Map.SetCell(30, 8, CellAmmo);
  InPlay().Ammo = 9;
  TakeObject(30, 8);
  EXPECT_EQ(TakeSent(), ESC + "[9;30H " + ESC + "[23;70H" + ESC + "[0;1mAmmo!" + ESC + "[22;32H" + ESC +
                            "[0;30;47m12 " + std::string(8, '\xC4') + ESC + "[0m");
  InPlay().Map.SetCell(30, 8, CellBonus);
  TakeObject(30, 8);
  EXPECT_EQ(TakeSent(), ESC + "[9;30H " + ESC + "[23;69H" + ESC + "[0;1mBonus!" + ESC + "[22;53H" + ESC +
                            "[0;30;47m1 " + std::string(8, '\xC4') + ESC + "[0m");
}

TEST_F(ObjectsTest, HealthPackAtFullHealthIsTakenSilently) {
  InPlay().Map.SetCell(30, 8, CellHealth);
  InPlay().Health = 10;
  EXPECT_TRUE(TakeObject(30, 8));
  EXPECT_EQ(InPlay().Map.Cell(30, 8), CellEmpty);
  EXPECT_EQ(InPlay().Health, 10);
  EXPECT_EQ(InPlay().MessageText, "");
  EXPECT_EQ(TakeSent(), ESC + "[9;30H " + ESC + "[22;10H" + ESC + "[0;32;47m" + std::string(10, '\xFE') + ESC + "[0m");

  InPlay().Map.SetCell(30, 8, CellHealth);
  InPlay().Health = 9;
  TakeObject(30, 8);
  EXPECT_EQ(InPlay().Health, 10);
  EXPECT_EQ(InPlay().MessageText, "Health Power-Up!");
  // The message comes before the blank, unlike the other objects'.
  EXPECT_EQ(TakeSent(), ESC + "[23;59H" + ESC + "[0;1mHealth Power-Up!" + ESC + "[9;30H " + ESC + "[22;10H" + ESC +
                            "[0;32;47m" + std::string(10, '\xFE') + ESC + "[0m");
}

TEST_F(ObjectsTest, EverythingElseIsLeftAlone) {
  for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 255}) {
    SCOPED_TRACE(code);
    InPlay().Map.SetCell(30, 8, static_cast<uint8_t>(code));
    TakeSent();
    EXPECT_FALSE(TakeObject(30, 8));
    EXPECT_EQ(InPlay().Map.Cell(30, 8), code);
    EXPECT_EQ(TakeSent(), "");
  }
}

TEST_F(ObjectsTest, TwoObjectsInOneColumnAreBothTakenTopFirst) {
  InPlay().Map.SetCell(12, 17, CellBonus);
  InPlay().Map.SetCell(12, 18, CellAmmo);
  WalkRight();
  EXPECT_EQ(InPlay().LevelScore, 1);
  EXPECT_EQ(InPlay().Ammo, 3);
  EXPECT_EQ(InPlay().MessageText, "Ammo!");
  EXPECT_EQ(InPlay().FigureColumn, 12);
  const std::string sent = TakeSent();
  ASSERT_NE(sent.find(ESC + "[18;12H "), std::string::npos);
  EXPECT_LT(sent.find(ESC + "[18;12H "), sent.find(ESC + "[19;12H "));
}

TEST_F(ObjectsTest, ObjectBehindAWallCellInTheSameColumnStopsTheWalk) {
  InPlay().Map.SetCell(12, 17, CellHealth);
  InPlay().Map.SetCell(12, 19, CellWallDouble);
  InPlay().Health = 4;
  WalkRight();
  EXPECT_EQ(InPlay().Health, 5);  // taken all the same
  EXPECT_EQ(InPlay().FigureColumn, 10);
}

TEST_F(ObjectsTest, FallingOntoAPackDoesNotTakeIt) {
  InPlay().Map.SetCell(10, 13, CellHealth);
  InPlay().Health = 5;
  PlaceFigure(10, 4);
  for (int step = 0; step < 20; ++step) FallStep();
  EXPECT_EQ(InPlay().FigureRow, 10);
  EXPECT_EQ(InPlay().Health, 5);
  EXPECT_EQ(InPlay().Map.Cell(10, 13), CellHealth);
}

TEST_F(ObjectsTest, PortalLeadsToItsTargetKeepingHealthAmmunitionAndScore) {
  InPlay().Map.SetCell(30, 8, CellPortal3);
  InPlay().Map.Portal(3).SetTargetColumn(40);
  InPlay().Map.Portal(3).SetTargetRow(6);
  InPlay().Map.Portal(3).SetMapIndex(2);
  InPlay().Map.Portal(1).SetMapIndex(4);
  InPlay().Health = 4;
  InPlay().Ammo = 7;
  InPlay().LevelScore = 3;
  InPlay().JumpPhase = 6;
  InPlay().OnLadder = true;
  ShowMessage("Bonus!");
  InPlay().ShotSlots[1] = ShotSlot{20, 5, 1, ESC + "[31;1;40m-"};

  EXPECT_TRUE(TakeObject(30, 8));

  MapImage expected = StoredImage(2);
  expected.SetStartColumn(40);
  expected.SetStartRow(6);
  EXPECT_TRUE(InPlay().Map.bytes == expected.bytes);
  EXPECT_EQ(InPlay().FigureColumn, 40);
  EXPECT_EQ(InPlay().FigureRow, 6);
  EXPECT_EQ(InPlay().JumpPhase, 0);
  EXPECT_FALSE(InPlay().OnLadder);
  EXPECT_EQ(InPlay().MessageText, "");
  for (const ShotSlot& slot : InPlay().ShotSlots) EXPECT_EQ(slot.Direction, 0);
  EXPECT_EQ(InPlay().Health, 4);
  EXPECT_EQ(InPlay().Ammo, 7);
  EXPECT_EQ(InPlay().LevelScore, 3);
  EXPECT_FALSE(InPlay().LevelComplete);
  const std::string sent = TakeSent();
  EXPECT_NE(sent.find(ESC + "[2J"), std::string::npos);  // the new map is drawn whole
  EXPECT_NE(sent.find(ESC + "[7;40HO"), std::string::npos);
}

TEST_F(ObjectsTest, ComingBackThroughAPortalBringsTheStoredMapBack) {
  LoadMap("5.Map", 1, InPlay().Map, InPlay().SysopMaps());
  const MapImage stored = InPlay().Map;
  // Take something away from the map, then go through a portal to the same
  // image.
  InPlay().Map.SetCell(5, 5, CellPortal1);
  InPlay().Map.Portal(1).SetTargetColumn(stored.StartColumn());
  InPlay().Map.Portal(1).SetTargetRow(stored.StartRow());
  InPlay().Map.Portal(1).SetMapIndex(1);
  InPlay().Map.Critter(1).SetColumn(0);
  TakeObject(5, 5);
  EXPECT_TRUE(InPlay().Map.bytes == stored.bytes);
}

TEST_F(ObjectsTest, WalkingIntoAPortalGoesOnFromTheTarget) {
  PortalsLeadToALaidOutMap();
  // The column test that took the portal goes on testing the same column on
  // the new map, which is free there: the figure walks on from the target.
  const int column = 10, row = 17;
  PlaceFigure(2, 17);
  InPlay().Map.SetCell(4, 18, CellPortal2);
  InPlay().Map.Portal(2).SetTargetColumn(column);
  InPlay().Map.Portal(2).SetTargetRow(row);
  InPlay().Map.Portal(2).SetMapIndex(3);
  WalkRight();
  EXPECT_EQ(InPlay().Map.MapTitle(), "The Target");
  EXPECT_EQ(InPlay().FigureRow, row);
  EXPECT_EQ(InPlay().FigureColumn, column + 2);  // both steps of the walk, on the new map
}

TEST_F(ObjectsTest, PortalTakenInTheWalksSecondStepLeavesNoSecondFigure) {
  PortalsLeadToALaidOutMap();
  // The second step's column test takes the portal; the same column is free
  // on the new map, so the walk goes on there.
  const int column = 10, row = 17;
  PlaceFigure(2, 17);
  InPlay().Map.SetCell(5, 18, CellPortal4);
  InPlay().Map.Portal(4).SetTargetColumn(column);
  InPlay().Map.Portal(4).SetTargetRow(row);
  InPlay().Map.Portal(4).SetMapIndex(3);
  WalkRight();
  ASSERT_EQ(InPlay().Map.MapTitle(), "The Target");
  EXPECT_EQ(InPlay().FigureRow, row);
  EXPECT_EQ(InPlay().FigureColumn, column + 1);
  EXPECT_EQ(FigureOnScreen(), (std::vector<std::string>{" O ", "/\xB3\\", "/ \\"}));
  // Where the new map's screen first showed the figure, only the map is left.
  EXPECT_EQ(ScreenAt(column, row), ' ');
  EXPECT_EQ(ScreenAt(column - 1, row + 1), ' ');
  EXPECT_EQ(ScreenAt(column - 1, row + 2), ' ');
}

}  // namespace
