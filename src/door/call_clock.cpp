#include "door/call_clock.h"

#include "platform/civil_days.h"
#include "platform/platform.h"
#include "util/clock.h"

namespace {

using platform::CivilFromDays;
using platform::DaysFromCivil;

constexpr int64_t kMsPerDay = 86400000;

bool started = false;
int64_t startCivilMs = 0;      // the wall clock's reading, ms since 1970-01-01 as if UTC
int64_t startMonotonicMs = 0;  // the monotonic clock at that reading

// The reading as a count on a plain calendar: local time read as if it had
// no DST, so that the clock carried forward never jumps an hour.
int64_t CivilMs(const platform::ClockReading& r) {
  return DaysFromCivil(r.year, r.month, r.day) * kMsPerDay +
         ((r.hour * 60 + r.minute) * 60 + r.second) * 1000 + r.hundredths * 10;
}

int64_t CivilMs(const DateTime& t) {
  return DaysFromCivil(t.Year, t.Month, t.Day) * kMsPerDay + ((t.Hour * 60 + t.Minute) * 60 + t.Second) * 1000;
}

int64_t NowCivilMs() {
  if (!started) return CivilMs(platform::Sys().Now());
  return startCivilMs + (platform::Sys().MonotonicMs() - startMonotonicMs);
}

}  // namespace

void StartCallClock() {
  startCivilMs = CivilMs(platform::Sys().Now());
  startMonotonicMs = platform::Sys().MonotonicMs();
  started = true;
}

DateTime CallClockNow() {
  const int64_t ms = NowCivilMs();
  const int64_t days = ms >= 0 ? ms / kMsPerDay : (ms - kMsPerDay + 1) / kMsPerDay;
  const int64_t rest = ms - days * kMsPerDay;
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  DateTime t;
  t.Year = static_cast<uint16_t>(year);
  t.Month = static_cast<uint16_t>(month);
  t.Day = static_cast<uint16_t>(day);
  t.Hour = static_cast<uint16_t>(rest / 3600000);
  t.Minute = static_cast<uint16_t>(rest % 3600000 / 60000);
  t.Second = static_cast<uint16_t>(rest % 60000 / 1000);
  return t;
}

int64_t MsToNextCallSecond() {
  const int64_t ms = NowCivilMs();
  const int64_t intoSecond = ((ms % 1000) + 1000) % 1000;
  return 1000 - intoSecond;
}

int64_t MsUntilCallTime(const DateTime& t) {
  const int64_t left = CivilMs(t) - NowCivilMs();
  return left > 0 ? left : 0;
}

void ResetCallClock() {
  started = false;
  startCivilMs = 0;
  startMonotonicMs = 0;
}
