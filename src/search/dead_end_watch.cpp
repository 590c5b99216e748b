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

int ThinFloorCells() {
  int count = 0;
  for (int y = 1; y <= kMapRows; ++y)
    for (int x = 1; x <= kMapColumns; ++x)
      if (InPlay().Map.Cell(x, y) == CellThinFloor) ++count;
  return count;
}

}  // namespace

namespace {

// The answers of earlier tests, by the state they were asked for: a caller
// who plays a level again meets the same states, and so do the tests.
constexpr std::size_t kRememberedAnswers = 2048;

std::string StateKey() {
  std::string key(reinterpret_cast<const char*>(InPlay().Map.bytes.data() + kGridOffset), kMapColumns * kMapRows);
  key += InPlay().Map.MapTitle();
  for (int16_t v : {InPlay().FigureColumn, InPlay().FigureRow, InPlay().Ammo, static_cast<int16_t>(InPlay().OnLadder)}) {
    key += static_cast<char>(v & 0xFF);
    key += static_cast<char>(v >> 8);
  }
  return key;
}

// The trial moves play on a copy of the run, silently: the run itself is
// left as it was.
bool SearchFromHere() {
  SilentPlayOutput silent;
  KillCounts noKills{};
  LevelRun trial = InPlay().QuietCopy(silent, noKills);
  const LevelRunScope playing(trial);
  level_search::Search search([&silent] { return silent.ElapsedMs(); }, {trial.Level(), trial.Entry()});
  return search.RunFromHere(kMostStates) || search.Bounded();
}

}  // namespace

bool DeadEndWatch::GoalStillReachable() {
  // Only the maps of the store are searched.
  if (level_search::PositionOfBuffer() == 0) return true;
  const std::size_t key = std::hash<std::string>{}(StateKey());
  if (const auto it = answers_.find(key); it != answers_.end()) return it->second;
  const bool reachable = SearchFromHere();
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

void DeadEndWatch::ShowNotice() {
  Output().WriteAt(kNoticeColumn, 23, "\x1b[0;1m" + kNoLongerWinnable + "\x1b[0m");
  watched_.noticeShown = true;
  watched_.noticeTick = TickCount();
}

void DeadEndWatch::AfterMoves() {
  if (InPlay().LevelComplete || InPlay().Health < 1) return;
  if (watched_.announced) {
    // A message scrolling along the line wipes it; it comes back after.
    const int32_t now = TickCount();
    if (!InPlay().MessageText.empty())
      watched_.noticeShown = false;
    else if (!watched_.noticeShown || now < watched_.noticeTick || now - watched_.noticeTick >= kNoticeTicks)
      ShowNotice();
    return;
  }
  // Only at rest: not jumping, not falling, no shot in flight.
  const bool still = InPlay().FigureColumn == watched_.lastColumn && InPlay().FigureRow == watched_.lastRow;
  watched_.lastColumn = InPlay().FigureColumn;
  watched_.lastRow = InPlay().FigureRow;
  if (!still || InPlay().JumpPhase != 0 || ShotsInFlight() > 0) return;
  const int floors = ThinFloorCells();
  const std::string title = InPlay().Map.MapTitle();
  const bool first = watched_.ammo < 0;
  const bool changed = InPlay().Ammo < watched_.ammo || floors != watched_.thinFloors || title != watched_.title;
  const int32_t now = TickCount();
  const bool moved = InPlay().FigureColumn != watched_.testedColumn || InPlay().FigureRow != watched_.testedRow;
  const bool due = now < watched_.testedTick || now - watched_.testedTick >= kRestTestTicks;
  watched_.ammo = InPlay().Ammo;
  watched_.thinFloors = floors;
  watched_.title = title;
  if (first) watched_.testedTick = now;
  if (first || !(changed || (moved && due))) return;
  watched_.testedColumn = InPlay().FigureColumn;
  watched_.testedRow = InPlay().FigureRow;
  watched_.testedTick = now;
  if (GoalStillReachable()) return;
  watched_.announced = true;
  ShowNotice();
}
