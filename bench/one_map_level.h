// The benchmarks play every stored map on its own: each store position is
// reached through the first map group and index that name it, loaded as the
// only level.
#pragma once

#include <string>

#include "game/level_run.h"
#include "testing/fresh_call.h"
#include "maps/map_buffer.h"
#include "maps/map_store.h"
#include "shell/levels.h"
#include "shell/user_base.h"

struct GroupIndex {
  int group = 0;  // 0: no group names the position
  int index = 0;
};

// The first map group and index that reach store position `position`.
inline GroupIndex FirstGroupIndexOf(int position) {
  for (int g = 1; g <= kMapGroupCount; ++g)
    for (int i = 1; i <= MapGroupSize(g); ++i)
      if (MapGroupPosition(g, i) == position) return {g, i};
  return {};
}

// Makes map `index` of `group` the only level and starts it as a level starts.
inline void StartOneMapLevel(LevelRun& run, GroupIndex at) {
  const std::string name = std::to_string(at.group) + ".Bench";
  LevelCount = 1;
  LevelTable[1].MapName = name;
  UserRecord.CurrentLevel = 1;
  StartRunOfLevel(run, 1);
  LoadMap(name, static_cast<int16_t>(at.index), run.Map, run.SysopMaps());
}
