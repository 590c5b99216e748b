#include "search/dead_end_watch.h"

#include <functional>
#include <unordered_map>

#include "game/critters.h"
#include "game/level_run.h"
#include "search/level_search.h"
#include "maps/map_buffer.h"
#include "game/objects.h"
#include "game/play_output.h"
#include "game/play_screen.h"
#include "game/shots.h"
#include "shell/user_base.h"
#include "util/clock.h"

const std::string kNoLongerWinnable = "This level can no longer be won - press Q to end it.";

namespace {

// Bounds the test's work; a way not found within it counts as still there.
constexpr std::size_t kMostStates = 60000;
// A figure at rest in a place not yet tested is tested after this many
// clock ticks (about ten seconds): a fall into a pit or a jump to where no
// way goes on spends no shot and crumbles nothing. Not more often: the game
// stands still for a test, up to a fifth of a second on the largest maps
// (bench/dead_end_test.cpp).
constexpr int32_t kRestTestTicks = 182;

int ThinFloorCells(LevelRun& run) {
  int count = 0;
  for (int y = 1; y <= kMapRows; ++y)
    for (int x = 1; x <= kMapColumns; ++x)
      if (run.Map.Cell(x, y) == CellThinFloor) ++count;
  return count;
}

}  // namespace

namespace {

// The answers of earlier tests, by the state they were asked for: a caller
// who plays a level again meets the same states, and so do the tests.
constexpr std::size_t kRememberedAnswers = 2048;

std::string StateKey(LevelRun& run) {
  std::string key(reinterpret_cast<const char*>(run.Map.bytes.data() + kGridOffset), kMapColumns * kMapRows);
  key += run.Map.MapTitle();
  for (int16_t v : {run.FigureColumn, run.FigureRow, run.Ammo, static_cast<int16_t>(run.OnLadder)}) {
    key += static_cast<char>(v & 0xFF);
    key += static_cast<char>(v >> 8);
  }
  return key;
}

// The trial moves play on a copy of the run, silently: the run itself is
// left as it was.
bool SearchFromHere(LevelRun& run) {
  SilentPlayOutput silent;
  KillCounts noKills{};
  LevelRun trial = run.QuietCopy(silent, noKills);
  level_search::Search search(trial, [&silent] { return silent.ElapsedMs(); }, {trial.Level(), trial.Entry()});
  return search.RunFromHere(kMostStates) || search.Bounded();
}

}  // namespace

bool DeadEndWatch::GoalStillReachable(LevelRun& run) {
  // Only the maps of the store are searched.
  if (level_search::PositionOfBuffer(run) == 0) return true;
  const std::size_t key = std::hash<std::string>{}(StateKey(run));
  if (const auto it = answers_.find(key); it != answers_.end()) return it->second;
  const bool reachable = SearchFromHere(run);
  if (answers_.size() >= kRememberedAnswers) answers_.clear();
  answers_.emplace(key, reachable);
  return reachable;
}

namespace {

// On the message line, whatever the caller's message setting (it is no
// chatter), but standing still: a scrolling message would be gone at the
// pace of the game steps. It ends before the time shown at column 70.
constexpr int kNoticeColumn = 2;
// Drawn again after this many ticks (about five seconds), in case the
// screen was drawn anew meanwhile.
constexpr int32_t kNoticeTicks = 91;

}  // namespace

void DeadEndWatch::ShowNotice(LevelRun& run) {
  run.Output().WriteAt(kNoticeColumn, 23, "\x1b[0;1m" + kNoLongerWinnable + "\x1b[0m");
  watched_.noticeShown = true;
  watched_.noticeTick = TickCount();
}

void DeadEndWatch::AfterMoves(LevelRun& run) {
  if (run.LevelComplete || run.Health < 1) return;
  if (watched_.announced) {
    // A message scrolling along the line wipes it; it comes back after.
    const int32_t now = TickCount();
    if (!run.MessageText.empty())
      watched_.noticeShown = false;
    else if (!watched_.noticeShown || now < watched_.noticeTick || now - watched_.noticeTick >= kNoticeTicks)
      ShowNotice(run);
    return;
  }
  // Only at rest: not jumping, not falling, no shot in flight.
  const bool still = run.FigureColumn == watched_.lastColumn && run.FigureRow == watched_.lastRow;
  watched_.lastColumn = run.FigureColumn;
  watched_.lastRow = run.FigureRow;
  if (!still || run.JumpPhase != 0 || ShotsInFlight(run) > 0) return;
  const int floors = ThinFloorCells(run);
  const std::string title = run.Map.MapTitle();
  const bool first = watched_.ammo < 0;
  const bool changed = run.Ammo < watched_.ammo || floors != watched_.thinFloors || title != watched_.title;
  const int32_t now = TickCount();
  const bool moved = run.FigureColumn != watched_.testedColumn || run.FigureRow != watched_.testedRow;
  const bool due = now < watched_.testedTick || now - watched_.testedTick >= kRestTestTicks;
  watched_.ammo = run.Ammo;
  watched_.thinFloors = floors;
  watched_.title = title;
  if (first) watched_.testedTick = now;
  if (first || !(changed || (moved && due))) return;
  watched_.testedColumn = run.FigureColumn;
  watched_.testedRow = run.FigureRow;
  watched_.testedTick = now;
  if (GoalStillReachable(run)) return;
  watched_.announced = true;
  ShowNotice(run);
}
