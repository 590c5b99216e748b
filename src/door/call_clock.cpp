#include "door/call_clock.h"

#include "platform/platform.h"

namespace {

constexpr int64_t kMsPerDay = 86400000;

bool started = false;
int64_t startCivilMs = 0;      // the wall clock's reading, ms since 1970-01-01 as if UTC
int64_t startMonotonicMs = 0;  // the monotonic clock at that reading

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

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
