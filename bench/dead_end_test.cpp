// What the program's test for a level that can no longer be won costs: the
// map search run quietly from a resting place (dead_end_watch.h). The game
// stands still while it runs, so it must stay short. For every stored map,
// from the figure's start there (the goal still to be found: the search runs
// until it is), and from the same place with no shots left, the wall-clock
// milliseconds of the first test (the answer is remembered after it).
//
//   bench_dead_end_test
//
// Prints one tab-separated line per store position:
//   position group index ms_at_start ms_without_shots title
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "comm/ansi_emulator.h"
#include "comm/local_screen.h"
#include "comm/serial.h"
#include "door/door_state.h"
#include "door/input.h"
#include "game/dead_end_watch.h"
#include "game/game_state.h"
#include "game/map_buffer.h"
#include "game/map_store.h"
#include "platform/fake_platform.h"
#include "shell/levels.h"
#include "shell/user_base.h"

namespace {

double MillisecondsOfOneTest() {
  ForgetReachabilityAnswers();
  const auto start = std::chrono::steady_clock::now();
  GoalStillReachable();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  char pattern[] = "/tmp/quabbler-bench-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) return 1;
  std::filesystem::current_path(dir);
  platform::FakePlatform fake;
  fake.SetClock(1995, 7, 4, 12, 0, 0);
  ResetSerialState();
  ResetAnsiState();
  ResetDoorLayer();
  ResetUserState();
  ResetLevelState();
  ResetMapState();
  ResetGameState();
  ScreenInit();
  ComPort = 0;

  for (int position = 1; position <= kStoredImageCount; ++position) {
    int group = 0, index = 0;
    for (int g = 1; g <= kMapGroupCount && !group; ++g)
      for (int i = 1; i <= MapGroupSize(g); ++i)
        if (MapGroupPosition(g, i) == position) {
          group = g;
          index = i;
          break;
        }
    if (!group) continue;
    const std::string name = std::to_string(group) + ".Bench";
    LevelCount = 1;
    LevelTable[1].MapName = name;
    UserRecord.CurrentLevel = 1;
    LoadMap(name, static_cast<int16_t>(index));
    StartLevelState();
    FigureColumn = MapBuffer.StartColumn();
    FigureRow = MapBuffer.StartRow();
    const MapImage map = MapBuffer;
    Ammo = 9;
    const double atStart = MillisecondsOfOneTest();
    MapBuffer = map;
    Ammo = 0;
    const double withoutShots = MillisecondsOfOneTest();
    std::printf("%d\t%d\t%d\t%.1f\t%.1f\t%s\n", position, group, index, atStart, withoutShots,
                MapBuffer.MapTitle().c_str());
  }
  std::error_code ignored;
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
