/*
 * Walks the level table from level 1 and turns the first map name that fits no map group into a
 * message, which the start-up check passes to DoorFatal.
 */
#include "game/level_maps.h"

#include "door/log.h"
#include "game/map_store.h"
#include "shell/levels.h"
#include "util/text.h"

std::string FirstLevelWithoutItsMap() {
  for (int level = 1; level <= LevelCount; ++level) {
    const std::string& map = LevelTable[level].MapName;
    if (MapGroupOfName(map)) continue;
    return "Level " + DecimalText(level) + " of \"" + kLevelsFileName + "\" names map \"" + map +
           "\", which is not one of the maps 1.x to " + DecimalText(kMapGroupCount) + ".x";
  }
  // Also reached with no levels loaded: an empty table passes.
  return std::string();
}

void CheckLevelMaps() {
  const std::string problem = FirstLevelWithoutItsMap();
  if (!problem.empty()) DoorFatal(problem);
}
