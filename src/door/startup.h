// The door start-up: options or drop file, status line, port, end time, log.
#pragma once

#include <string>
#include <vector>

// Turns the command line (or a drop file) into the door state, draws the
// status line, opens the port, arms the time limit and logs the log-on.
// Returns only when all of that worked; ends the program otherwise (usage
// screen: code 3; port: code 1). Call it after DoorName and DoorVersion are
// set; it also installs the Ctrl-Break handler.
void DoorStartup();
// Run by DoorStartup once the line is open and the call's clock runs, in
// place of the name of /F: and /L: (or the drop file): the room above finds
// out who the caller is there (its own log-in, a board's rlogin caller) and
// sets CallerName, or ends the call. Unset, nothing happens.
extern void (*DoorLogInHook)();
[[noreturn]] void DoorUsageExit();
void ApplyDropInfo();

// The lines of the usage screen, without their line breaks.
std::vector<std::string> UsageLines();
// Why the usage screen comes up, as its reason line says it: each option
// given that could not be used (a port that is not a number, a drop file
// that could not be read, and why), else that none was given.
std::string UsageReason();
