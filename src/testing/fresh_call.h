// Where the game's tests and benchmarks start from on the fake platform:
// program-start state in every room the game uses, and a caller on COM1,
// so that the bytes sent to the caller collect in the fake serial port.
#pragma once

#include <string>

#include "comm/ansi_emulator.h"
#include "comm/local_screen.h"
#include "comm/serial.h"
#include "door/door_state.h"
#include "door/input.h"
#include "game/critters.h"
#include "game/game_state.h"
#include "maps/map_buffer.h"
#include "shell/levels.h"
#include "shell/user_base.h"
#include "util/clock.h"

// Every room the game uses back to program start, the local screen blank.
inline void ResetGameRooms() {
  ResetSerialState();
  ResetAnsiState();
  ResetDoorLayer();
  ResetUserState();
  ResetLevelState();
  ResetMapState();
  ResetGameState();
  CritterMoveCount = 0;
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
