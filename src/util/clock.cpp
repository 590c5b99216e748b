#include "util/clock.h"

#include "platform/platform.h"
#include "util/text.h"

namespace {
constexpr int64_t kTicksPerDay = 1573040;
constexpr int64_t kMsPerDay = 86400000;
}  // namespace

int32_t TickCount() {
  const int64_t ms = platform::Sys().MonotonicMs();
  return static_cast<int32_t>(ms * kTicksPerDay / kMsPerDay);
}

int64_t TickStartMs(int32_t tick) {
  // The first millisecond whose count reaches `tick`.
  return (static_cast<int64_t>(tick) * kMsPerDay + kTicksPerDay - 1) / kTicksPerDay;
}

std::string TicksToTime(int32_t ticks) {
  // The divisors are the program's own, not a day's true ticks: the text
  // runs ahead of a true clock late in the day, which is why TimeText reads
  // the clock itself.
  if (ticks < 0) ticks = 0;
  const int32_t hours = ticks / 65454;
  int32_t rest = ticks % 65454;
  const int32_t minutes = rest / 1091;
  rest %= 1091;
  const int32_t seconds = rest / 18;
  return TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds);
}

std::string TimeText() {
  const platform::ClockReading now = platform::Sys().Now();
  return TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second);
}

std::string DateText() {
  const platform::ClockReading now = platform::Sys().Now();
  return TwoDigits(now.month) + "/" + TwoDigits(now.day) + "/" + DecimalText(now.year);
}
