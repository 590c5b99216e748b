// What lives for the whole program: the door's output for the play, the
// sysop's maps read at start-up, the figure's pictures and the dead-end
// watch. Each level played is a new run value, handed the same output and
// maps; the figure's pictures and the watch's remembered answers go on from
// one to the next.
#pragma once

#include "game/level_run.h"
#include "game/play_output.h"
#include "maps/sysop_maps.h"
#include "search/dead_end_watch.h"

class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Reads the sysop's maps of the levels file and checks every level's map
  // (program/level_maps.h).
  void CheckLevelMaps();

  // Plays `level` in a run of its own, with the session's dead-end watch.
  void PlayLevel(int16_t level);

 private:
  DoorPlayOutput output_;
  SysopMapTable sysopMaps_;
  FigureFrames frames_;
  DeadEndWatch deadEnds_;
};
