/*
 * Backs the tool's platform with the machine's clocks, sleep, environment and exit, and stays
 * installed from construction to destruction.
 */
#include "platform/posix_tool_platform.h"

#include <cstdlib>

#include "platform/posix_clock.h"

namespace platform {

ToolPlatform::ToolPlatform() : origin_(SteadyMs()) { Install(this); }

ToolPlatform::~ToolPlatform() {
  // Withdraws only itself: a platform installed since then stays in place.
  if (&Sys() == this) Install(nullptr);
}

ClockReading ToolPlatform::Now() { return LocalWallClock(); }

int64_t ToolPlatform::UtcSeconds() { return UtcWallSeconds(); }

// Counted from construction, so readings start near 0.
int64_t ToolPlatform::MonotonicMs() { return SteadyMs() - origin_; }

void ToolPlatform::Pause(uint32_t ms) { SleepMs(ms); }

void ToolPlatform::Sleep(uint32_t ms) { SleepMs(ms); }

std::optional<std::string> ToolPlatform::Environment(const std::string& name) { return EnvironmentVariable(name); }

void ToolPlatform::Exit(int code) { std::exit(code); }

}  // namespace platform
