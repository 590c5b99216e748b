/*
 * Tests sysop maps from the text file to the playable level: which names count, loading, the rules
 * that refuse a map, and the search run on the result. SysopMap composes a map's text and Write
 * puts it in the current directory, from where Add or CheckLevelMaps reads it. The tests of whole
 * levels write the level file too, and call LoadLevels before CheckLevelMaps. Expected line
 * numbers and columns follow from the layout SysopMap gives its text.
 */
#include "maps/sysop_maps.h"

#include <fstream>

#include "testing/game_test_fixture.h"
#include "program/level_maps.h"
#include "search/level_search.h"
#include "search/level_survey.h"
#include "maps/map_store.h"
#include "shell/levels.h"

namespace {

// A sysop's map of one floor: the figure starts at column 5 and walks to
// the goal; `middle` is laid on rows 15 to 19 from column 30.
std::string SysopMap(const std::string& title, const std::vector<std::string>& middle = {"", "", "", "", "G"},
                     const std::string& extra = "") {
  std::string text = "# A sysop's level\ntitle " + title + "\ngrid\n";
  for (int row = 1; row <= 20; ++row) {
    std::string line;
    if (row == 17) line = "    @";
    // `middle` needs all five entries, as it is indexed for each of the rows 15 to 19. Padding to
    // 29 characters puts its first character at column 30, and on row 17 it leaves the "@" at
    // column 5 in place.
    if (row >= 15 && row <= 19 && !middle[static_cast<std::size_t>(row - 15)].empty()) {
      line.resize(29, ' ');
      line += middle[static_cast<std::size_t>(row - 15)];
    }
    if (row == 20) line = std::string(80, '=');
    text += line + "\n";
  }
  return text + "end\n" + extra;
}

class SysopMaps : public GameTest {
 protected:
  static void Write(const std::string& name, const std::string& text) {
    // Binary mode, so the line ends reach the file just as the test spells them, "\r\n" included.
    std::ofstream out(name, std::ios::binary);
    out << text;
  }

  static level_search::ElapsedMs Clock(platform::FakePlatform& fake) {
    // The clock holds a reference to the fake, which must outlive it; each call reads the virtual
    // time of that moment.
    return [&fake] { return fake.elapsedMs; };
  }
};

TEST_F(SysopMaps, ANameThatStartsWithALetterAndEndsInMapIsASysopsMap) {
  const struct {
    const char* name;
    bool sysops;
  } cases[] = {{"cellar.map", true}, {"Cellar.MAP", true}, {"x1.map", true}, {"1.Park", false},
               {"7.map", false},     {"cellar", false},    {".map", false},  {"cellar.mapx", false}};
  for (const auto& c : cases) EXPECT_EQ(IsSysopMapName(c.name), c.sysops) << c.name;
  // A built-in group is never a sysop's map, and the other way round.
  EXPECT_FALSE(MapGroupOfName("cellar.map").has_value());
}

TEST_F(SysopMaps, AGoodMapIsLoadedWhateverTheIndexAndTheCaseOfItsName) {
  Write("Cellar.map", SysopMap("The Cellar"));
  // The file, the name added and the name loaded differ in case on purpose: the first pair tests
  // finding the file, the second the lookup in the table.
  ASSERT_TRUE(TestSysopMaps().Add("cellar.MAP").empty());
  LoadMap("CELLAR.map", 3, run.Map, run.SysopMaps());
  EXPECT_EQ(run.Map.MapTitle(), "The Cellar");
  EXPECT_EQ(run.Map.StartColumn(), 5);
  // The default `middle` has its "G" in the fifth entry, which is row 19, at column 30.
  EXPECT_EQ(run.Map.Cell(30, 19), CellGoal);
}

TEST_F(SysopMaps, AMapThatBreaksARuleOrIsMissingMakesItsLevelUnavailableAndIsLogged) {
  Write("good.map", SysopMap("Good One"));
  Write("bad.map", SysopMap("Bad One", {"", "", "", "", "G"}, "portal 1 map 2 at 10 5\n"));
  // The twin borrows the title of a built-in map, so it is refused for that alone and not for its
  // text.
  Write("twin.map", SysopMap(StoreImage(15).MapTitle()));
  Write(kLevelsFileName, "1.Park 0 1\r\nbad.map 1 2\r\nmissing.map 2 3\r\ngood.map 3 4\r\ntwin.map 0 0\r\n");
  LoadLevels();
  CheckLevelMaps(TestSysopMaps());
  // Every level keeps its number: the callers' records name levels by it.
  ASSERT_EQ(LevelCount, 5);
  const bool available[] = {true, false, false, true, false};
  for (int level = 1; level <= 5; ++level) EXPECT_EQ(LevelTable[level].Available, available[level - 1]) << level;
  EXPECT_EQ(LevelTable[4].MapName, "good.map");
  EXPECT_EQ(LevelTable[4].Title, "The Citadel");
  EXPECT_NE(TestSysopMaps().Image("good.map"), nullptr);
  std::ifstream log("Quabbler.Log", std::ios::binary);
  // The extra parentheses round the first iterator keep this from being read as the declaration of
  // a function.
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Level 2 skipped: bad.map:25: portal 1 has no cell '1' in the grid\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Level 3 skipped: missing.map: no such file in the door directory\r\n"), std::string::npos);
  EXPECT_NE(text.find("Level 5 skipped: twin.map:2: the title \"" + StoreImage(15).MapTitle() +
                      "\" is already another map's"),
            std::string::npos)
      << text;
}

TEST_F(SysopMaps, ACritterKindIsTheCreatureOfTheBuiltInMaps) {
  Write("odd.map", SysopMap("Odd One", {"", "", "", "", "a          G"}, "critter a kind 1 step 1 hits 9 patrol\n|??|\n"));
  const auto problems = TestSysopMaps().Add("odd.map");
  // One problem, and from the comparison with the built-in maps: that comparison is reached only
  // when parsing found nothing wrong.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].message.find("of kind 1 differs in its picture from the kind's creature on the built-in maps"),
            std::string::npos)
      << problems[0].Text();
  EXPECT_EQ(TestSysopMaps().Image("odd.map"), nullptr);
}

TEST_F(SysopMaps, TheSearchRunsOnASysopsMapAndFindsWhatCannotBeReached) {
  Write("open.map", SysopMap("Open Floor", {"", "", "", "", "G          +"}));
  // The goal is at column 31 of row 17, between walls at columns 30 and 32, under a roof on row 16
  // and above the floor of row 20. The prize has walls on all sides: "+" is the eighth character
  // of its row, so column 30 + 7 = 37, on row 18, as checked at the end.
  Write("shut.map", SysopMap("Shut Box", {"", "###", "#G#   ###", "# #   #+#", "# #   ###"}));
  Write(kLevelsFileName, "open.map 0 1\r\nshut.map 0 1\r\n");
  LoadLevels();
  CheckLevelMaps(TestSysopMaps());
  ASSERT_EQ(LevelCount, 2);
  ComPort = 0;
  run.Settings().showMessages = false;
  const level_search::LevelReport open = level_search::SurveyLevel(run, Clock(fake), level_search::LevelOfTable(1));
  EXPECT_TRUE(open.finishable);
  ASSERT_EQ(open.prizes.size(), 1u);
  EXPECT_TRUE(open.prizes[0].reachable);
  const level_search::LevelReport shut = level_search::SurveyLevel(run, Clock(fake), level_search::LevelOfTable(2));
  EXPECT_FALSE(shut.finishable) << level_search::ReportText(run, shut);
  ASSERT_EQ(shut.prizes.size(), 1u);
  EXPECT_FALSE(shut.prizes[0].reachable);
  EXPECT_EQ(shut.prizes[0].column, 37);
  EXPECT_EQ(shut.prizes[0].row, 18);
}

}  // namespace
