// Door input from both sides, the waits, and the call watch (time limit,
// carrier, inactivity).
//
// Which calls can end the call: those marked "Ends the call" below leave
// through DoorFatal (door/log.h), which saves the caller's record through
// DoorFatalHook, logs the reason and ends the program with ExitFatal; they
// never return then. Every other call here returns. (Ctrl-Break at the local
// keyboard ends the program from the platform, whatever is running.)
#pragma once

#include <cstdint>
#include <string>

#include "util/clock.h"

extern int32_t LastKeyTick;
extern int32_t InactivityLimit;     // 1091
extern int32_t InactivityWarnedAt;  // -1
extern DateTime DoorEndTime;        // its Year holds the year minus 1900
extern int32_t DoorEndStamp;
extern std::string SpinnerChars;    // "|/-\\"
extern int SpinnerIndex;            // 1

// Ticks of silence before the warning, counted back from the time-out.
constexpr int32_t kInactivityWarningLead = 273;
// What the silence count adds when the tick count restarted at midnight
// (86,400 seconds at 55 ms a tick, a little less than a BIOS day).
constexpr int32_t kMidnightTicks = 1570909;
// Ticks each frame of the waiting spinner stands.
constexpr int32_t kSpinnerFrameTicks = 3;

// Seconds on a calendar of twelve 31-day months, wrapping in 32 bits; the
// signed values keep the order of time from 1967 up to 2033.
int32_t CalendarStamp(const DateTime& t);  // t.Year in full (1995)
DateTime DoorNow();  // the operating system's date and time of day

// The next key from either side, waiting for one. Ends the call when the
// sysop presses Alt-H ("SysOp pressed Alt-H", after hanging up the line).
uint8_t DoorReadKey();
// Whether a key is waiting. Writes the inactivity warning once, and ends the
// call with "User Inactivity TimeOut!" when the silence has lasted more
// than InactivityLimit ticks.
bool DoorKeyPressed();
// Wait for a key (taken away unread), and the spinner's wait. Both end the
// call for whatever DoorKeyPressed and DoorWatch end it for.
void DoorWaitKey();
void DoorSpinWait();
// The call watch, run by every wait: sends what is queued and redraws the
// time left. Ends the call with "User Out of Time!" when the time limit has
// passed, and for whatever DoorCheckCarrier and DoorCheckLine end it for.
void DoorWatch();
// The watch while a full send queue waits for the caller's line: ends the
// call as DoorWatch does, but draws nothing (ComSetFullQueueWatch).
void DoorWatchWhileSending();
// Ends the call with "Carrier Lost!" when the caller's carrier is gone (a
// hang-up, or the board's SIGHUP or SIGTERM).
void DoorCheckCarrier();
// Ends the call with "User Not Reading: Line Full!" when the caller's line
// has taken nothing for more than InactivityLimit ticks.
void DoorCheckLine();
// Starts the call's clock and sets the end time from DoorTimeLimit; returns.
void ComputeEndTime();

// Waiting loops sleep on the inputs (local keys, the caller's line, the
// board's signals, a hang-up) until the moment the next thing is due, on the
// monotonic clock: never a poll at a fixed pace.
// The monotonic millisecond at which the door's own watch next has work: the
// next second of the time left (and of the time limit), the inactivity
// warning, the inactivity time-out.
int64_t DoorNextDueMs();
// Sleeps until `dueMs` (monotonic), or until input may be waiting. Neither
// this nor DoorNextDueMs ends the call: the loop around them runs the watch.
void DoorSleepUntil(int64_t dueMs);

void ResetInputState();
