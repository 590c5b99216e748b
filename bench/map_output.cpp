// Bytes the caller's line has to carry: every stored map drawn whole, and
// the game steps that follow while nobody presses a key and the critters
// move, on the fake platform (a virtual clock: nothing really waits, and the
// time figures are the program's own pacing).
//
//   bench_map_output [steps per map, default 400]
//
// Prints one tab-separated line per store position:
//   position group index critters draw_bytes steps bytes_per_step
//   max_step_bytes bytes_per_second title
// The figure is kept alive (health put back before each step), so that
// every map runs its steps to the end with its critters on the move.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "comm/serial.h"
#include "game/critters.h"
#include "testing/fresh_call.h"
#include "game/game_loop.h"
#include "search/dead_end_watch.h"
#include "game/level_run.h"
#include "maps/map_buffer.h"
#include "maps/map_store.h"
#include "game/play_screen.h"
#include "one_map_level.h"
#include "platform/fake_platform.h"
#include "util/scratch_directory.h"

namespace {

// Intervals between two moves of one critter, in ticks, over every map.
struct CritterPace {
  long moves = 0;
  long long ticks = 0;
  int32_t fewest = INT32_MAX;
};
CritterPace pace;

struct Figures {
  int critters = 0;
  std::size_t drawBytes = 0;
  int steps = 0;
  std::size_t stepBytes = 0;
  std::size_t maxStepBytes = 0;
  uint64_t stepMs = 0;
};

Figures Measure(LevelRun& run, platform::FakePlatform& fake, GroupIndex at, int steps) {
  fake.SetClock(1995, 7, 4, 12, 0, 0);
  ResetGameRooms(run);
  StartCallOnComOne("Bench Caller");
  StartOneMapLevel(run, at);
  Figures f;
  for (int slot = 1; slot <= kCritterSlots; ++slot) f.critters += run.Map.Critter(slot).Present() ? 1 : 0;
  fake.serial.sent.clear();
  DrawPlayScreen(run, FigurePlace::MapStart);
  f.drawBytes = fake.serial.sent.size();
  const uint64_t start = fake.elapsedMs;
  int32_t lastMove[kCritterSlots + 1] = {};
  for (int slot = 1; slot <= kCritterSlots; ++slot) lastMove[slot] = run.Map.Critter(slot).LastMove();
  bool moved[kCritterSlots + 1] = {};
  DeadEndWatch deadEnds;
  for (; f.steps < steps && !run.LevelComplete; ++f.steps) {
    run.Health = 10;
    LastKeyTick = TickCount();  // a caller who is there, only not pressing anything that moves
    fake.serial.sent.clear();
    GameStep(run, &deadEnds);  // as a level run steps it
    for (int slot = 1; slot <= kCritterSlots; ++slot) {
      const int32_t move = run.Map.Critter(slot).LastMove();
      if (move == lastMove[slot]) continue;
      if (moved[slot]) {
        ++pace.moves;
        pace.ticks += move - lastMove[slot];
        pace.fewest = std::min(pace.fewest, move - lastMove[slot]);
      }
      moved[slot] = true;
      lastMove[slot] = move;
    }
    f.stepBytes += fake.serial.sent.size();
    f.maxStepBytes = std::max(f.maxStepBytes, fake.serial.sent.size());
  }
  f.stepMs = fake.elapsedMs - start;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::atoi(argv[1]) : 400;
  const ScratchDirectory scratch("quabbler-bench-");
  if (!scratch.Made()) return 1;
  platform::FakePlatform fake;
  TestRun testRun;
  LevelRun& run = testRun.run;

  for (int position = 1; position <= kStoredImageCount; ++position) {
    const GroupIndex at = FirstGroupIndexOf(position);
    if (!at.group) continue;
    try {
      const Figures f = Measure(run, fake, at, steps);
      const double perStep = f.steps ? static_cast<double>(f.stepBytes) / f.steps : 0.0;
      const double perSecond = f.stepMs ? f.stepBytes * 1000.0 / static_cast<double>(f.stepMs) : 0.0;
      std::printf("%d\t%d\t%d\t%d\t%zu\t%d\t%.1f\t%zu\t%.0f\t%s\n", position, at.group, at.index, f.critters,
                  f.drawBytes, f.steps, perStep, f.maxStepBytes, perSecond, run.Map.MapTitle().c_str());
    } catch (const platform::ExitCalled& exit) {
      std::printf("%d\t%d\t%d\tended with exit code %d\n", position, at.group, at.index, exit.code);
    }
  }
  // The pace of the critters: a line of its own, after the maps.
  if (pace.moves > 0)
    std::printf("#critters\t%ld\t%.3f\t%d\n", pace.moves, static_cast<double>(pace.ticks) / pace.moves, pace.fewest);
  return 0;
}
