// Where the game's tests and benchmarks start from on the fake platform:
// program-start state in every room the game uses, a level run to hand
// to the play, and a caller on COM1,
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

// `run` made afresh for `level` of the level table, with the
// caller's kill counts and the run's output and settings, as a level's
// start makes it (its map not loaded).
inline void StartRunOfLevel(LevelRun& run, int16_t level) {
  run = LevelRun(level, LevelTable[static_cast<std::size_t>(level)], run.Settings(), UserRecord.KillCounts,
                 run.Output(), run.SysopMaps(), run.Frames);
}

// The level run the tests and benchmarks play in, a value they hand to the
// play: the door's output, the caller's kill counts, a table of sysop's
// maps of its own.
struct TestRun {
  DoorPlayOutput output;
  SysopMapTable sysopMaps;
  LevelRun run{1, LevelEntry{}, RunSettings{}, UserRecord.KillCounts, output, sysopMaps};
};

// `run` as at program start: level 1 of no entry, its map all
// zero, the figure's pictures from the start.
inline void ResetRun(LevelRun& run) {
  run = LevelRun(1, LevelEntry{}, RunSettings{}, UserRecord.KillCounts, run.Output(), run.SysopMaps());
}

// Every room the game uses back to program start, the local screen blank,
// and `run` afresh.
inline void ResetGameRooms(LevelRun& run) {
  ResetSerialState();
  ResetAnsiState();
  ResetDoorLayer();
  ResetUserState();
  ResetLevelState();
  ResetRun(run);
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
