// What lives for the whole program: the door's output for the play, the
// run slot the levels are played in, handed to the play for the session's
// life, and the dead-end watch beside it. Each level played makes a new run
// value in the slot; the figure's pictures and the watch's remembered
// answers go on from one to the next.
#pragma once

#include "game/game_state.h"
#include "game/play_output.h"
#include "search/dead_end_watch.h"

class Session {
 public:
  Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Plays `level` in the session's run slot, with its dead-end watch.
  void PlayLevel(int16_t level);

 private:
  DoorPlayOutput output_;
  KillCounts noKills_{};  // before the first level: nothing is played
  LevelRun run_;
  LevelRunScope playing_;
  DeadEndWatch deadEnds_;
};
