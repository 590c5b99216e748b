// The check of the levels a sysop makes: each sysop's map held to the map
// rules as the door holds it at start-up, then searched with the game's own
// movement code for whether its goal and its prizes can be reached.
#pragma once

#include <string>
#include <vector>

#include "maps/sysop_maps.h"
#include "shell/levels.h"
#include "sysop/door_check.h"

namespace sysop {

// Level `number` (on line `line` of the levels file) names the sysop's map
// `mapName`: every rule it breaks is a problem; a map that keeps them all is
// added to `sysopMaps` for the survey.
void CheckSysopLevelMap(CheckReport& report, int line, int number, const std::string& mapName,
                        SysopMapTable& sysopMaps);

// Searches every level whose sysop's map was added to `sysopMaps`: a goal
// that cannot be reached, and each prize that cannot, is a problem.
void SurveySysopLevels(CheckReport& report, const std::vector<LevelsFileLine>& lines, const SysopMapTable& sysopMaps);

}  // namespace sysop
