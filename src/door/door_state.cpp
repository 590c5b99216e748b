/*
 * Holds the call's shared values and sets them, with the other door-layer state, back to program
 * start.
 */
#include "door/door_state.h"

#include "door/ansi_file.h"
#include "door/drop_file.h"
#include "door/input.h"
#include "door/log.h"
#include "door/status_line.h"

std::string DoorName = "DoorName";
std::string DoorVersion = "0.000";
std::string CallerName;
int32_t DoorBaud = 0;
int32_t DoorTimeLimit = 15;

void ResetDoorState() {
  // These values repeat the initialisers above and must change with them.
  DoorName = "DoorName";
  DoorVersion = "0.000";
  CallerName.clear();
  DoorBaud = 0;
  DoorTimeLimit = 15;
}

void ResetDoorLayer() {
  ResetDoorState();
  ResetInputState();
  ResetStatusLineState();
  ClearDropInfo();
  ResetAnsiFileState();
  DoorFatalHook = nullptr;
}
