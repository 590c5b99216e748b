#include "door/input.h"

#include <algorithm>

#include "comm/serial.h"
#include "door/call_clock.h"
#include "door/cursor_keys.h"
#include "door/door_state.h"
#include "door/log.h"
#include "door/output.h"
#include "door/status_line.h"
#include "platform/platform.h"
#include "util/clock.h"

int32_t LastKeyTick = 0;
int32_t InactivityLimit = 1091;
int32_t InactivityWarnedAt = -1;
DateTime DoorEndTime;
int32_t DoorEndStamp = 0;
std::string SpinnerChars = "|/-\\";
int SpinnerIndex = 1;

namespace {

constexpr uint8_t kScanAltH = 0x23;
constexpr uint8_t kEscape = 0x1B;

// The keypad digit the game understands for an operator's navigation key.
char TranslateScanCode(uint8_t scan) {
  switch (scan) {
    case 0x47: return '7';  // Home
    case 0x48: return '8';  // Up
    case 0x49: return '9';  // PgUp
    case 0x4B: return '4';  // Left
    case 0x4D: return '6';  // Right
    case 0x4F: return '1';  // End
    case 0x50: return '2';  // Down
    case 0x51: return '3';  // PgDn
    default: return '~';
  }
}

[[noreturn]] void HangUp() {
  ComHangUp();
  ComClose();
  ComPort = 0;
  DoorFatal("SysOp pressed Alt-H");
}

// The stamp with the year already counted from 1900.
int32_t StampFrom1900(uint32_t years, uint32_t month, uint32_t day, uint32_t hour,
                      uint32_t minute, uint32_t second) {
  const uint32_t stamp = ((((years * 12 + month) * 31 + day) * 24 + hour) * 60 + minute) * 60 + second;
  return static_cast<int32_t>(stamp);
}

int MonthLength(int month, int year) {
  switch (month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return year % 4 == 0 ? 29 : 28;
    default: return 31;
  }
}

int64_t Now() { return platform::Sys().MonotonicMs(); }

// Ticks a caller's NUL waits for its scan code (about half a second). A
// terminal sends the two in one burst; a NUL with nothing after it is a key
// of its own, so that a caller cannot hold the door, the call watch and the
// sysop's keys in a wait for a byte that never comes.
constexpr int32_t kScanCodeTicks = 9;

// How long a caller's ESC waits for the rest of a cursor key's sequence. A
// terminal sends a sequence in one burst; an ESC with nothing after it is the
// Escape key, read after this short wait.
constexpr int64_t kEscapeSequenceMs = 400;

// True when a byte of the caller's is there by `deadline` (monotonic). The
// wait sleeps on the line alone: a key the sysop types meanwhile neither
// wakes it nor becomes part of the caller's key.
bool CallerKeyBy(int64_t deadline) {
  while (!ComKeyWaitingFrom(KeySource::Caller)) {
    const int64_t left = deadline - Now();
    if (left <= 0 || !ComCarrier()) return false;
    platform::Sys().IdleUntilLineInput(static_cast<uint32_t>(left));
  }
  return true;
}

bool ScanCodeFollows(KeySource source) {
  // The local keyboard hands over an extended key whole; only a caller's
  // scan code can be still on its way, until the grace period's last tick
  // has passed.
  if (source == KeySource::Local) return ComKeyWaitingFrom(source);
  return CallerKeyBy(TickStartMs(TickCount() + kScanCodeTicks + 1));
}

// The key a caller's ESC starts: a cursor key's sequence read to its end, or
// the Escape key alone (the byte after it, when it starts no sequence, is
// the caller's next key).
platform::KeyStroke ReadCallersEscape() {
  CursorKeySequence sequence;
  const int64_t deadline = Now() + kEscapeSequenceMs;
  for (;;) {
    const CursorKeySequence::Step step =
        CallerKeyBy(deadline) ? sequence.Feed(ComGetKeyFrom(KeySource::Caller)) : sequence.TimedOut();
    if (step.putBack) ComPutBackCallerKey(*step.putBack);
    if (step.done) return {step.ch, step.scan};
  }
}

}  // namespace

int32_t CalendarStamp(const DateTime& t) {
  return StampFrom1900(static_cast<uint32_t>(t.Year) - 1900u, t.Month, t.Day, t.Hour, t.Minute, t.Second);
}

DateTime DoorNow() {
  // One reading gives date and time together, so a call at midnight cannot
  // pair the old day's date with the new day's time.
  const platform::ClockReading now = platform::Sys().Now();
  DateTime t;
  t.Year = now.year;
  t.Month = now.month;
  t.Day = now.day;
  t.Hour = now.hour;
  t.Minute = now.minute;
  t.Second = now.second;
  return t;
}

uint8_t DoorReadKey() {
  const SourcedKey first = ComGetSourcedKey();
  uint8_t key = first.ch;
  if (key == kEscape && first.source == KeySource::Caller) {
    // A caller's cursor keys read as the keypad digits, like the sysop's.
    const platform::KeyStroke read = ReadCallersEscape();
    key = read.ch != 0 ? read.ch : static_cast<uint8_t>(TranslateScanCode(read.scan));
  } else if (key == 0) {
    // An extended key: its scan code follows from the side that sent the
    // NUL. A caller's terminal may send NUL and scan codes for its cursor
    // keys, which read as the keypad digits like the sysop's; the hang-up is
    // the sysop's alone, so the caller's NUL 23h is just an unknown key.
    const uint8_t scan = ScanCodeFollows(first.source) ? ComGetKeyFrom(first.source) : 0;
    if (scan == kScanAltH && first.source == KeySource::Local) HangUp();
    key = static_cast<uint8_t>(TranslateScanCode(scan));
  }
  LastKeyTick = TickCount();
  return key;
}

bool DoorKeyPressed() {
  if (ComCharReady()) {
    LastKeyTick = TickCount();
    return true;
  }
  int32_t now = TickCount();
  if (now < LastKeyTick) now += kMidnightTicks;
  if (now > LastKeyTick + InactivityLimit - kInactivityWarningLead && InactivityWarnedAt != LastKeyTick) {
    InactivityWarnedAt = LastKeyTick;
    DoorWrite("\a\x1b[s\x1b[1H\x1b[0;1mWARNING: Inactivity TimeOut Imminent!\x1b[u");
  }
  if (now > LastKeyTick + InactivityLimit) DoorFatal("User Inactivity TimeOut!");
  return false;
}

void DoorWaitKey() {
  ComPurgeInput();
  ComFlushOutput();
  while (!DoorKeyPressed()) {
    DoorWatch();
    DoorSleepUntil(DoorNextDueMs());
  }
  ComPurgeInput();
}

void DoorSpinWait() {
  DoorWrite("\x1b[30;1;47m");
  while (!DoorKeyPressed()) {
    DoorWatch();
    ++SpinnerIndex;
    if (SpinnerIndex > static_cast<int>(SpinnerChars.size())) SpinnerIndex = 1;
    DoorWrite(std::string(1, SpinnerChars[SpinnerIndex - 1]) + "\x1b[D");
    // Each frame stands until the tick count has moved on three times. The
    // frame's output goes to the line when the wait sleeps; the watch runs
    // once a frame, and the silence is looked at whenever the wait wakes.
    const int64_t frameEnd = TickStartMs(TickCount() + kSpinnerFrameTicks);
    while (Now() < frameEnd && !DoorKeyPressed()) DoorSleepUntil(frameEnd);
  }
  DoorWrite("\xB3");
}

int64_t DoorNextDueMs() {
  // The next second of the call's clock: the time left changes, and the
  // time limit can run out, only then.
  int64_t due = Now() + MsToNextCallSecond();
  // The inactivity warning and time-out, at the first tick past each.
  if (InactivityWarnedAt != LastKeyTick)
    due = std::min(due, TickStartMs(LastKeyTick + InactivityLimit - kInactivityWarningLead + 1));
  due = std::min(due, TickStartMs(LastKeyTick + InactivityLimit + 1));
  return due;
}

void DoorSleepUntil(int64_t dueMs) {
  const int64_t left = dueMs - Now();
  if (left > 0) platform::Sys().IdleUntilInput(static_cast<uint32_t>(std::min<int64_t>(left, UINT32_MAX)));
}

void DoorWatch() {
  // What waited for room on the line goes on its way while the program waits.
  ComSendQueued();
  // The call's clock, not the wall clock: a clock set under the running door
  // must neither end the call nor move its limit.
  const DateTime now = CallClockNow();
  if (CalendarStamp(now) > DoorEndStamp) DoorFatal("User Out of Time!");
  DoorCheckCarrier();
  DoorCheckLine();
  DrawTimeLeft(now);
}

void DoorWatchWhileSending() {
  // Nothing is drawn: it would find the send queue as full as it is.
  if (CalendarStamp(CallClockNow()) > DoorEndStamp) DoorFatal("User Out of Time!");
  DoorCheckCarrier();
  DoorCheckLine();
}

void DoorCheckCarrier() {
  if (ComCarrier()) return;
  if (ComPort != 0) ComClose();
  ComPort = 0;
  DoorFatal("Carrier Lost!");
}

void DoorCheckLine() {
  if (ComLineFullTicks() <= InactivityLimit) return;
  // A caller whose line has taken nothing for as long as a silence may last
  // is let go like one whose carrier is gone: the error is shown locally.
  ComClose();
  ComPort = 0;
  DoorFatal("User Not Reading: Line Full!");
}

void ComputeEndTime() {
  StartCallClock();
  DateTime end = CallClockNow();
  // The minute field is a word: the limit is added within its 16 bits.
  end.Minute = static_cast<uint16_t>(end.Minute + DoorTimeLimit);
  if (end.Minute > 59) {
    end.Hour = static_cast<uint16_t>(end.Hour + end.Minute / 60);
    end.Minute %= 60;
    if (end.Hour > 23) {
      end.Day = static_cast<uint16_t>(end.Day + end.Hour / 24);
      end.Hour %= 24;
    }
    // However far past the month's end, the end time becomes its next day 1.
    if (end.Day > MonthLength(end.Month, end.Year)) {
      end.Day = 1;
      ++end.Month;
      if (end.Month > 12) {
        end.Month = 1;
        ++end.Year;
      }
    }
  }
  end.Year = static_cast<uint16_t>(end.Year - 1900);
  DoorEndTime = end;
  DoorEndStamp = StampFrom1900(end.Year, end.Month, end.Day, end.Hour, end.Minute, end.Second);
}

void ResetInputState() {
  LastKeyTick = 0;
  InactivityLimit = 1091;
  InactivityWarnedAt = -1;
  DoorEndTime = DateTime{};
  DoorEndStamp = 0;
  SpinnerChars = "|/-\\";
  SpinnerIndex = 1;
  ResetCallClock();
}
