// The door's picture of the call, set by the start-up and kept for the run.
#pragma once

#include <cstdint>
#include <string>

extern std::string DoorName;     // at most 8 characters; "DoorName" until set
extern std::string DoorVersion;  // at most 5 characters; "0.000" until set
extern std::string CallerName;   // at most 255 characters
extern int32_t DoorBaud;         // rate requested from the serial driver
extern int32_t DoorTimeLimit;    // minutes, 15 unless told otherwise

// Back to the values at program start (tests).
void ResetDoorState();

// Every piece of door-layer state back to program start: the door state,
// the input watch, the status line and the drop-file record (tests).
void ResetDoorLayer();
