// What lives for the whole program: the door's output for the play and the
// run slot the levels are played in, handed to the play for the session's
// life. Each level played makes a new run value in the slot; the figure's
// pictures go on from one to the next.
#pragma once

#include "game/game_state.h"
#include "game/play_output.h"

class Session {
 public:
  Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  DoorPlayOutput output_;
  KillCounts noKills_{};  // before the first level: nothing is played
  LevelRun run_;
  LevelRunScope playing_;
};
