// The call's own clock: the wall clock as it read when the caller's time
// began, carried forward by the monotonic clock. The time limit and the time
// left count on it, so a DST change or a clock set under the running door
// neither ends the call nor moves its limit.
#pragma once

#include <cstdint>

#include "util/clock.h"

// Reads the wall clock and starts the call's clock from it.
void StartCallClock();
// The call's clock now (the wall clock's reading, before it is started).
DateTime CallClockNow();
// Monotonic milliseconds until the call's clock next begins a second.
int64_t MsToNextCallSecond();
// Monotonic milliseconds until the call's clock reads `t` (full year), or
// passes it; 0 when it already has.
int64_t MsUntilCallTime(const DateTime& t);

void ResetCallClock();
