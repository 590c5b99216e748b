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
#include <chrono>
#include <cstdio>

#include "comm/serial.h"
#include "search/dead_end_watch.h"
#include "testing/fresh_call.h"
#include "game/level_run.h"
#include "maps/map_buffer.h"
#include "maps/map_store.h"
#include "one_map_level.h"
#include "platform/fake_platform.h"
#include "util/scratch_directory.h"

namespace {

double MillisecondsOfOneTest(LevelRun& run) {
  DeadEndWatch deadEnds;  // nothing remembered yet
  const auto start = std::chrono::steady_clock::now();
  deadEnds.GoalStillReachable(run);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const ScratchDirectory scratch("quabbler-bench-");
  if (!scratch.Made()) return 1;
  platform::FakePlatform fake;
  TestRun testRun;
  LevelRun& run = testRun.run;
  fake.SetClock(1995, 7, 4, 12, 0, 0);
  ResetGameRooms(run);
  ComPort = 0;

  for (int position = 1; position <= kStoredImageCount; ++position) {
    const GroupIndex at = FirstGroupIndexOf(position);
    if (!at.group) continue;
    StartOneMapLevel(run, at);
    run.FigureColumn = run.Map.StartColumn();
    run.FigureRow = run.Map.StartRow();
    const MapImage map = run.Map;
    run.Ammo = 9;
    const double atStart = MillisecondsOfOneTest(run);
    run.Map = map;
    run.Ammo = 0;
    const double withoutShots = MillisecondsOfOneTest(run);
    std::printf("%d\t%d\t%d\t%.1f\t%.1f\t%s\n", position, at.group, at.index, atStart, withoutShots,
                run.Map.MapTitle().c_str());
  }
  return 0;
}
