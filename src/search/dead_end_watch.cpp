#include "search/dead_end_watch.h"

#include <functional>
#include <unordered_map>

#include "game/critters.h"
#include "game/game_state.h"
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

// What the watch saw when it last tested the way on.
struct Watched {
  int ammo = -1;
  int thinFloors = -1;
  std::string title;
  bool announced = false;
  int16_t lastColumn = 0, lastRow = 0;      // the figure in the step before
  int16_t testedColumn = 0, testedRow = 0;  // the figure at the last test
  int32_t testedTick = 0;
  bool noticeShown = false;  // on row 23 now, since the last message wiped it
  int32_t noticeTick = 0;
};
Watched watched;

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
// Kept by a hash of the state, so that they cost little memory.
std::unordered_map<std::size_t, bool> answers;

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
  level_search::Search search([&silent] { return silent.ElapsedMs(); }, trial.Level());
  return search.RunFromHere(kMostStates) || search.Bounded();
}

}  // namespace

bool GoalStillReachable() {
  // Only the maps of the store are searched.
  if (level_search::PositionOfBuffer() == 0) return true;
  const std::size_t key = std::hash<std::string>{}(StateKey());
  if (const auto it = answers.find(key); it != answers.end()) return it->second;
  const bool reachable = SearchFromHere();
  if (answers.size() >= kRememberedAnswers) answers.clear();
  answers.emplace(key, reachable);
  return reachable;
}

void ForgetReachabilityAnswers() { answers.clear(); }

void StartDeadEndWatch() { watched = Watched{}; }

namespace {

// On the message line, whatever the caller's message setting (it is no
// chatter), but standing still: a scrolling message would be gone at the
// pace of the game steps. It ends before the time shown at column 70.
constexpr int kNoticeColumn = 2;
// Drawn again after this many ticks (about five seconds), in case the
// screen was drawn anew meanwhile.
constexpr int32_t kNoticeTicks = 91;

void ShowNotice() {
  Output().WriteAt(kNoticeColumn, 23, "\x1b[0;1m" + kNoLongerWinnable + "\x1b[0m");
  watched.noticeShown = true;
  watched.noticeTick = TickCount();
}

}  // namespace

void WatchForDeadEnd() {
  if (InPlay().LevelComplete || InPlay().Health < 1) return;
  if (watched.announced) {
    // A message scrolling along the line wipes it; it comes back after.
    const int32_t now = TickCount();
    if (!InPlay().MessageText.empty())
      watched.noticeShown = false;
    else if (!watched.noticeShown || now < watched.noticeTick || now - watched.noticeTick >= kNoticeTicks)
      ShowNotice();
    return;
  }
  // Only at rest: not jumping, not falling, no shot in flight.
  const bool still = InPlay().FigureColumn == watched.lastColumn && InPlay().FigureRow == watched.lastRow;
  watched.lastColumn = InPlay().FigureColumn;
  watched.lastRow = InPlay().FigureRow;
  if (!still || InPlay().JumpPhase != 0 || ShotsInFlight() > 0) return;
  const int floors = ThinFloorCells();
  const std::string title = InPlay().Map.MapTitle();
  const bool first = watched.ammo < 0;
  const bool changed = InPlay().Ammo < watched.ammo || floors != watched.thinFloors || title != watched.title;
  const int32_t now = TickCount();
  const bool moved = InPlay().FigureColumn != watched.testedColumn || InPlay().FigureRow != watched.testedRow;
  const bool due = now < watched.testedTick || now - watched.testedTick >= kRestTestTicks;
  watched.ammo = InPlay().Ammo;
  watched.thinFloors = floors;
  watched.title = title;
  if (first) watched.testedTick = now;
  if (first || !(changed || (moved && due))) return;
  watched.testedColumn = InPlay().FigureColumn;
  watched.testedRow = InPlay().FigureRow;
  watched.testedTick = now;
  if (GoalStillReachable()) return;
  watched.announced = true;
  ShowNotice();
}
