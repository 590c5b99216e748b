#include "util/clock.h"

#include "platform/platform.h"
#include "util/text.h"

namespace {
constexpr int64_t kTicksPerDay = 1573040;
constexpr int64_t kMsPerDay = 86400000;
}  // namespace

int32_t TickCount() {
  const int64_t ms = platform::Sys().Now().MillisecondsOfDay();
  return static_cast<int32_t>(ms * kTicksPerDay / kMsPerDay);
}

std::string TicksToTime(int32_t ticks) {
  // The divisors are the program's own, not a day's true ticks: the shown
  // time runs slightly ahead late in the day, as it always has.
  if (ticks < 0) ticks = 0;
  const int32_t hours = ticks / 65454;
  int32_t rest = ticks % 65454;
  const int32_t minutes = rest / 1091;
  rest %= 1091;
  const int32_t seconds = rest / 18;
  return TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds);
}

std::string TimeText() { return TicksToTime(TickCount()); }

std::string DateText() {
  const platform::ClockReading now = platform::Sys().Now();
  return TwoDigits(now.month) + "/" + TwoDigits(now.day) + "/" + DecimalText(now.year);
}
