// The notice of a level that can no longer be won. Shots spent before a bar
// that has to be shot, or a crumbled floor that was the only way, can leave
// the figure where the goal is out of reach; the caller is then told so on
// the message line, and that Q ends the level, instead of being left to
// wander.
//
// The test is the map search itself (level_search.h), run on a quiet copy
// of the level run of the moment: its trial moves draw nothing and pause
// nothing (the silent output), and the run itself is left as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "game/game_loop.h"

// The message-line notice.
extern const std::string kNoLongerWinnable;

// One watch per place levels are played (the session keeps one for the runs
// it plays, one after another); two runs side by side each have their own.
class DeadEndWatch : public StepWatch {
 public:
  // True when the goal can still be reached from `run` as it is now (the
  // figure at rest, no shot in flight). The critters are left out, as in
  // the search.
  bool GoalStillReachable(LevelRun& run);

  // The answers are remembered by the state they were asked for (the same
  // states come again when a level is played again); this forgets them.
  void ForgetAnswers() { answers_.clear(); }

  // Begins a level run: what the watch saw is forgotten, its answers not.
  void Start() { watched_ = Watched{}; }

  // Once per game step: when the figure has come to rest after a shot, a
  // crumbled floor or a new map, or rests somewhere new ten seconds after
  // the last test, tests the way on, and shows the notice the first time it
  // is gone; from then on the notice comes back with each move.
  void AfterMoves(LevelRun& run) override;

 private:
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

  void ShowNotice(LevelRun& run);

  Watched watched_;
  // The answers of earlier tests, kept by a hash of the state they were
  // asked for, so that they cost little memory.
  std::unordered_map<std::size_t, bool> answers_;
};
