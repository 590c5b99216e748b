/*
 * Fills the level table with chosen map names and checks both the message for the first bad one
 * and the fatal exit it leads to.
 */
#include "game/level_maps.h"

#include <fstream>
#include <iterator>

#include "game/game_test_fixture.h"
#include "shell/levels.h"

namespace {

class LevelMapsTest : public GameTest {
 protected:
  // Counting up before indexing puts the first name in entry 1, where the scan starts; entry 0
  // stays unused.
  void Levels(const std::vector<std::string>& maps) {
    ResetLevelState();
    for (const std::string& map : maps) LevelTable[++LevelCount].MapName = map;
  }
};

TEST_F(LevelMapsTest, TheFirstLevelWithoutItsMapIsNamed) {
  struct Case { std::vector<std::string> maps; std::string problem; };
  // In the fourth case both "MAP" and "0.1" are bad, but the scan stops at level 2, so only "MAP"
  // is named.
  const Case cases[] = {
      {{"1.1", "2.1", "3.1", "4.1", "5.1", "6.1"}, ""},
      {{"1.1", "6.9"}, ""},  // an index past the group's end loads its last map
      {{"1.1", "7.1"}, "Level 2 of \"Quabbler.Lvs\" names map \"7.1\", which is not one of the maps 1.x to 6.x"},
      {{"1.1", "MAP", "0.1"}, "Level 2 of \"Quabbler.Lvs\" names map \"MAP\", which is not one of the maps 1.x to 6.x"},
      {{""}, "Level 1 of \"Quabbler.Lvs\" names map \"\", which is not one of the maps 1.x to 6.x"},
  };
  for (const Case& c : cases) {
    Levels(c.maps);
    EXPECT_EQ(FirstLevelWithoutItsMap(), c.problem) << c.maps.size();
  }
}

TEST_F(LevelMapsTest, ALevelWithoutItsMapEndsTheStartUp) {
  Levels({"1.1", "9.1"});
  // The fatal exit arrives here as a thrown ExitCalled, so the line after the call runs only if
  // the check wrongly returns.
  try {
    CheckLevelMaps();
    ADD_FAILURE() << "no fatal error";
  } catch (const platform::ExitCalled& exit) {
    EXPECT_EQ(exit.code, 2);
  }
  std::ifstream log("Quabbler.Log", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("ERROR: Level 2 of \"Quabbler.Lvs\" names map \"9.1\""), std::string::npos);
}

}  // namespace
