// Where the game's tests and benchmarks start from on the fake platform:
// program-start state in every room the game uses, a level run handed to
// the play, and a caller on COM1,
// so that the bytes sent to the caller collect in the fake serial port.
#pragma once

#include <string>

#include "comm/ansi_emulator.h"
#include "comm/local_screen.h"
#include "comm/serial.h"
#include "door/door_state.h"
#include "door/input.h"
#include "game/critters.h"
#include "game/level_run.h"
#include "game/play_output.h"
#include "maps/map_buffer.h"
#include "maps/sysop_maps.h"
#include "shell/levels.h"
#include "shell/user_base.h"
#include "util/clock.h"

// The run in play made afresh for `level` of the level table, with the
// caller's kill counts and the run's output and settings, as a level's
// start makes it (its map not loaded).
inline void StartRunOfLevel(int16_t level) {
  LevelRun& run = InPlay();
  run = LevelRun(level, LevelTable[static_cast<std::size_t>(level)], run.Settings(), UserRecord.KillCounts,
                 run.Output(), run.SysopMaps(), run.Frames);
}

// The level run the tests and benchmarks play in, handed to the play for
// the owner's life: the door's output, the caller's kill counts, a table
// of sysop's maps of its own.
struct TestRun {
  DoorPlayOutput output;
  SysopMapTable sysopMaps;
  LevelRun run{1, LevelEntry{}, RunSettings{}, UserRecord.KillCounts, output, sysopMaps};
  LevelRunScope playing{run};
};

// The run in play as at program start: level 1 of no entry, its map all
// zero, the figure's pictures from the start.
inline void ResetRunInPlay() {
  InPlay() = LevelRun(1, LevelEntry{}, RunSettings{}, UserRecord.KillCounts, InPlay().Output(), InPlay().SysopMaps());
}

// Every room the game uses back to program start, the local screen blank,
// and the run in play afresh.
inline void ResetGameRooms() {
  ResetSerialState();
  ResetAnsiState();
  ResetDoorLayer();
  ResetUserState();
  ResetLevelState();
  ResetRunInPlay();
  ScreenInit();
}

// A caller called `name` on COM1 at 38400 bps, who sees the messages, with
// an hour of call time from now. False when the port does not open.
inline bool StartCallOnComOne(const std::string& name) {
  DoorName = "Quabbler";
  DoorVersion = "1.11";
  UserRecord.Name = name;
  UserRecord.ShowMessages = 1;
  ComPort = 1;
  const bool opened = ComOpen(38400);
  DoorTimeLimit = 60;
  ComputeEndTime();
  LastKeyTick = TickCount();
  return opened;
}
