// What lives for the whole program: the door's output for the play, the
// sysop's maps read at start-up, the run slot the levels are played in,
// handed to the play for the session's life, and the dead-end watch beside
// it. Each level played makes a new run value in the slot, handed the same
// maps; the figure's pictures and the watch's remembered answers go on from
// one to the next.
#pragma once

#include "game/level_run.h"
#include "game/play_output.h"
#include "maps/sysop_maps.h"
#include "search/dead_end_watch.h"

class Session {
 public:
  Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Reads the sysop's maps of the levels file and checks every level's map
  // (program/level_maps.h).
  void CheckLevelMaps();

  // Plays `level` in the session's run slot, with its dead-end watch.
  void PlayLevel(int16_t level);

 private:
  DoorPlayOutput output_;
  SysopMapTable sysopMaps_;  // before the run, which is handed them
  KillCounts noKills_{};  // before the first level: nothing is played
  LevelRun run_;
  LevelRunScope playing_;
  DeadEndWatch deadEnds_;
};
