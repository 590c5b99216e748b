// Every level of the default levels file can be finished: a search with the
// game's own movement code finds a way from each level's start to its goal,
// and the way found, played again from the start, takes the goal.
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <iostream>
#include <set>

#include "testing/game_test_fixture.h"
#include "search/level_search.h"
#include "search/level_survey.h"
#include "maps/map_store.h"
#include "shell/levels.h"

namespace {

using namespace level_search;

class ReachabilityTest : public GameTest {
 protected:
  ReachabilityTest() {
    LoadShippedLevels();
    ComPort = 0;  // nobody on the line: the search's drawing stays local
    run.Settings().showMessages = false;  // the search plays with messages off
  }

  ElapsedMs Clock() {
    return [this] { return fake.elapsedMs; };
  }

  // The map with the resting places of a search marked, for the author.
  static void PrintPlaces(const Search& search) {
    for (const auto& [position, places] : search.RestingPlaces()) {
      const MapImage image = StoreImage(position);
      std::vector<std::string> rows(kMapRows, std::string(kMapColumns, ' '));
      const char* legend = " =-#|%%[:]^+*G$12345";
      for (int y = 1; y <= kMapRows; ++y)
        for (int x = 1; x <= kMapColumns; ++x) {
          const uint8_t code = image.Cell(x, y);
          rows[y - 1][x - 1] = code < 20 ? legend[code] : '%';
        }
      for (const auto& [c, r] : places) rows[r - 1][c - 1] = 'o';
      std::cout << "--- " << image.MapTitle() << " (store position " << position << ")\n";
      for (const std::string& row : rows) std::cout << row << "\n";
    }
  }


  // A walkthrough draft from the way found: each command with the time it
  // took and a margin. Critters are not in the search, so a draft for a map
  // with critters needs the author's shots and pauses before it plays.
  static void WriteDraft(const std::string& directory, int level, const Search& search) {
    std::ofstream out(std::filesystem::path(directory) / ("level" + std::to_string(level) + ".walk"));
    out << "# " << LevelTable[level].Title << "\n";
    out << "wait " << search.StartMs() << "\n";
    for (const Move& m : search.Path()) out << KeyName(m.key) << " " << (m.ms + 499) / 100 * 100 << "\n";
  }
};

TEST_F(ReachabilityTest, TheDefaultLevelsUseEveryMapGroupInTurn) {
  ASSERT_EQ(LevelCount, 6);
  std::set<int> groups;
  for (int level = 1; level <= LevelCount; ++level) {
    const std::optional<int> group = MapGroupOfName(LevelTable[level].MapName);
    ASSERT_TRUE(group) << LevelTable[level].MapName;
    groups.insert(*group);
    // A new caller can play level 1 only; each level opens the next.
    EXPECT_EQ(LevelTable[level].RequiredProgress, level - 1);
    EXPECT_EQ(LevelTable[level].AwardedProgress, level);
    // Each level's first map carries the level's built-in title.
    LoadMap(LevelTable[level].MapName, 1, run.Map, run.SysopMaps());
    EXPECT_EQ(run.Map.MapTitle(), LevelTable[level].Title);
  }
  EXPECT_EQ(groups.size(), 6u);
}

TEST_F(ReachabilityTest, EveryLevelCanBeFinished) {
  for (int16_t level = 1; level <= LevelCount; ++level) {
    SCOPED_TRACE("level " + std::to_string(level) + " (" + LevelTable[level].MapName + ")");
    Search search(run, Clock(), LevelOfTable(level));
    const bool found = search.Run();
    if (std::getenv("QUABBLER_SEARCH_DEBUG")) PrintPlaces(search);
    ASSERT_TRUE(found) << "no way to the goal among " << search.States() << " resting places";
    const std::vector<Move> path = search.Path();
    std::string why;
    EXPECT_TRUE(ReplayPath(run, Clock(), LevelOfTable(level), path, &why)) << why;
    if (const char* drafts = std::getenv("QUABBLER_DRAFT_WALKS")) WriteDraft(drafts, level, search);
    if (std::getenv("QUABBLER_SEARCH_DEBUG")) {
      std::cout << "level " << level << ": " << path.size() << " commands, " << search.States() << " states:";
      for (const Move& m : path) std::cout << " " << KeyName(m.key);
      std::cout << "\n";
    }
  }
}

}  // namespace
