/*
 * Checks the map check at two depths: the problem text for a single level, then the whole start-up
 * pass with its flags, log and fatal end. Each test fills the level table through Levels instead
 * of reading a levels file, and the last two read the log back to see what the sysop is told.
 */
#include "program/level_maps.h"

#include <fstream>
#include <iterator>

#include "testing/game_test_fixture.h"
#include "maps/sysop_maps.h"
#include "shell/levels.h"

namespace {

class LevelMapsTest : public GameTest {
 protected:
  // Starts from a reset table and raises LevelCount before using it as the index, so the first map
  // given is level 1.
  void Levels(const std::vector<std::string>& maps) {
    ResetLevelState();
    for (const std::string& map : maps) LevelTable[++LevelCount].MapName = map;
  }

  // Opened as binary so that the "\r\n" line ends the tests look for come through unchanged on any
  // platform.
  static std::string Log() {
    std::ifstream log("Quabbler.Log", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  }

  // Moves on by one character after each hit, so overlapping matches would count too.
  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
};

TEST_F(LevelMapsTest, AMapThatIsNotInTheStoreIsNamed) {
  struct Case { std::vector<std::string> maps; int level; std::string problem; };
  // Each row names the level to ask about, so the same three maps serve twice, for levels 2 and 3.
  // An empty problem means that the level can be played.
  const Case cases[] = {
      {{"1.1", "2.1", "3.1", "4.1", "5.1", "6.1"}, 6, ""},
      {{"1.1", "6.9"}, 2, ""},  // an index past the group's end loads its last map
      {{"1.1", "7.1"}, 2, "\"Quabbler.Lvs\" names map \"7.1\", which is not one of the maps 1.x to 6.x"},
      {{"1.1", "MAP", "0.1"}, 2, "\"Quabbler.Lvs\" names map \"MAP\", which is not one of the maps 1.x to 6.x"},
      {{"1.1", "MAP", "0.1"}, 3, "\"Quabbler.Lvs\" names map \"0.1\", which is not one of the maps 1.x to 6.x"},
      {{""}, 1, "\"Quabbler.Lvs\" names map \"\", which is not one of the maps 1.x to 6.x"},
      {{"gone.map"}, 1, "gone.map: no such file in the door directory"},
  };
  for (const Case& c : cases) {
    Levels(c.maps);
    const std::vector<std::string> problems = LevelMapProblems(c.level, TestSysopMaps());
    if (c.problem.empty()) {
      // The message, with its front(), is evaluated only when the check fails, and then the list
      // is not empty.
      EXPECT_TRUE(problems.empty()) << c.level << ": " << problems.front();
    } else {
      ASSERT_EQ(problems.size(), 1u) << c.problem;
      EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
  }
}

// The level keeps its number and is logged once; the start-up goes on.
TEST_F(LevelMapsTest, ALevelWithoutItsMapIsLoggedOnceAndMarkedUnavailable) {
  // Good and bad maps alternate, with one failure of each kind: a built-in name outside the groups
  // and a map file that is not there.
  Levels({"1.1", "9.1", "2.1", "lost.map"});
  CheckLevelMaps(TestSysopMaps());
  ASSERT_EQ(LevelCount, 4);
  const bool available[] = {true, false, true, false};
  for (int level = 1; level <= 4; ++level) EXPECT_EQ(LevelTable[level].Available, available[level - 1]) << level;
  const std::string log = Log();
  // The "\r\n" at the end of the text shows that nothing follows the reason on its line.
  EXPECT_EQ(Count(log, "Level 2 skipped: \"Quabbler.Lvs\" names map \"9.1\", which is not one of the maps 1.x to 6.x\r\n"),
            1u)
      << log;
  EXPECT_EQ(Count(log, "Level 4 skipped: "), 1u) << log;
  EXPECT_NE(log.find("Level 4 skipped: "), std::string::npos);
  EXPECT_NE(log.find("lost.map: no such file in the door directory\r\n"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "skipped"), 2u) << log;
  // Two levels can still be played, so no fatal error may be in the log.
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

TEST_F(LevelMapsTest, NoLevelLeftToPlayEndsTheStartUpWithItsReason) {
  Levels({"9.1", "gone.map"});
  try {
    CheckLevelMaps(TestSysopMaps());
    // Reached only if the check returns; the fatal end shows up here as an ExitCalled exception.
    ADD_FAILURE() << "no fatal error";
  } catch (const platform::ExitCalled& exit) {
    EXPECT_EQ(exit.code, 2);
  }
  // Read after the exit, to show that the reason for each level was logged even though the program
  // ended.
  const std::string log = Log();
  EXPECT_NE(log.find("Level 1 skipped: \"Quabbler.Lvs\" names map \"9.1\""), std::string::npos) << log;
  EXPECT_NE(log.find("Level 2 skipped: "), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR: No Levels in Levels File \"Quabbler.Lvs\"\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("no level's map can be played"), std::string::npos) << log;
}

}  // namespace
