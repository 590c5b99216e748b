// The machine's clocks and environment as the platform reads them, shared
// by the door's platform and the sysop tool's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace platform {

// The local wall clock, as the log and the status line show it.
ClockReading LocalWallClock();
// The wall clock in seconds since 1970-01-01 UTC.
int64_t UtcWallSeconds();
// Sleeps `ms` milliseconds whatever signals arrive meanwhile.
void SleepMs(uint32_t ms);
// Milliseconds on CLOCK_MONOTONIC, from an origin of the system's.
int64_t SteadyMs();
// The environment variable `name`, its name matched without regard to case.
std::optional<std::string> EnvironmentVariable(const std::string& name);

}  // namespace platform
