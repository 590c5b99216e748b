/*
 * Reads wall and steady time through the POSIX clocks, sleeps, and scans the process environment;
 * the functions keep no state and can be called in any order.
 */
#include "platform/posix_clock.h"

#include <strings.h>
#include <cerrno>
#include <time.h>

extern char** environ;

namespace platform {

ClockReading LocalWallClock() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  ClockReading r;
  r.year = static_cast<uint16_t>(local.tm_year + 1900);
  r.month = static_cast<uint8_t>(local.tm_mon + 1);
  r.day = static_cast<uint8_t>(local.tm_mday);
  r.weekday = static_cast<uint8_t>(local.tm_wday);
  r.hour = static_cast<uint8_t>(local.tm_hour);
  r.minute = static_cast<uint8_t>(local.tm_min);
  // A leap second can arrive as 60, so it is held at 59.
  r.second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  r.hundredths = static_cast<uint8_t>(ts.tv_nsec / 10000000);
  return r;
}

int64_t UtcWallSeconds() { return static_cast<int64_t>(::time(nullptr)); }

void SleepMs(uint32_t ms) {
  // 2500 ms becomes 2 s and 500000000 ns; the remainder keeps the nanoseconds below the full
  // second that nanosleep rejects.
  timespec rest{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted nanosleep stores the unslept time back in `rest`, so the next round sleeps only
  // what is left.
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

int64_t SteadyMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::optional<std::string> EnvironmentVariable(const std::string& name) {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string pair = *entry;
    const auto eq = pair.find('=');
    if (eq == std::string::npos) continue;
    // Equal lengths are required first, so PATH doesn't match PATHEXT; among names differing only
    // in case, the first entry wins.
    if (eq == name.size() && strncasecmp(pair.c_str(), name.c_str(), eq) == 0) return pair.substr(eq + 1);
  }
  return std::nullopt;
}

}  // namespace platform
