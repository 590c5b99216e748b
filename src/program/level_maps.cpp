/*
 * Decides for each level of the levels file whether its map can be played. CheckLevelMaps asks
 * LevelMapProblems for each level, stores the answer in the level table and notes the problems
 * through LogSkipped. The levels must be loaded before it runs, since it goes by LevelCount and
 * LevelTable.
 */
#include "program/level_maps.h"

#include "door/log.h"
#include "door/reason.h"
#include "maps/map_store.h"
#include "maps/sysop_maps.h"
#include "shell/level_notices.h"
#include "shell/levels.h"
#include "util/text.h"

namespace {

constexpr std::size_t kLoggedProblems = 3;  // per level, so a stray file cannot flood the log

void LogSkipped(int level, const std::vector<std::string>& problems) {
  const std::string skipped = "Level " + DecimalText(level) + " skipped: ";
  for (std::size_t i = 0; i < problems.size() && i < kLoggedProblems; ++i) NoteLevelProblem(CutText(skipped + problems[i]));
  // Five problems give three lines of their own and a fourth saying "2 more problem(s)".
  if (problems.size() > kLoggedProblems) {
    NoteLevelProblem(CutText(skipped + DecimalText(static_cast<long>(problems.size() - kLoggedProblems)) + " more problem(s) in " +
                    LevelTable[level].MapName + " (quabbler-sysop check lists them all)"));
  }
}

}  // namespace

std::vector<std::string> LevelMapProblems(int level, SysopMapTable& sysopMaps) {
  const std::string& map = LevelTable[level].MapName;
  std::vector<std::string> problems;
  if (IsSysopMapName(map)) {
    // An image already in the table means the map was read before, as when two levels share it, so
    // it is not added again.
    if (sysopMaps.Image(map) != nullptr) return problems;
    for (const map_format::Diagnostic& problem : sysopMaps.Add(map)) problems.push_back(problem.Text());
  } else if (!MapGroupOfName(map)) {
    problems.push_back("\"" + std::string(kLevelsFileName) + "\" names map \"" + map +
                       "\", which is not one of the maps 1.x to " + DecimalText(kMapGroupCount) + ".x");
  }
  return problems;
}

void CheckLevelMaps(SysopMapTable& sysopMaps) {
  int available = 0;
  for (int level = 1; level <= LevelCount; ++level) {
    const std::vector<std::string> problems = LevelMapProblems(level, sysopMaps);
    // Written for good and bad levels alike, so no earlier value of the flag stays.
    LevelTable[level].Available = problems.empty();
    if (problems.empty()) {
      ++available;
    } else {
      LogSkipped(level, problems);
    }
  }
  // Comes after the loop has noted every problem and before the fatal exit below, which does not
  // return here to log them.
  LogLevelNotices();
  if (available == 0) {
    DoorFatal("No Levels in Levels File \"Quabbler.Lvs\"",
              NamedReason(kLevelsFileName, "no level's map can be played (the log names each one)"));
  }
}
