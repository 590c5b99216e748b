#include "door/input.h"

#include <algorithm>
#include <cstdio>

#include "door/cursor_keys.h"
#include "door/door_test_fixture.h"
#include "door/output.h"
#include "door/status_line.h"
#include "util/clock.h"

namespace {

const std::string kWarning = "\a\x1b[s\x1b[1H\x1b[0;1mWARNING: Inactivity TimeOut Imminent!\x1b[u";

class DoorInputTest : public DoorTest {
 protected:
  // The number of times `text` occurs in `in`.
  static int Count(const std::string& in, const std::string& text) {
    int count = 0;
    for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1)) ++count;
    return count;
  }
  std::string Log() { return ReadFile("Quabbler.Log"); }
};

// --- Keys ---------------------------------------------------------------

TEST_F(DoorInputTest, ExtendedKeysBecomeKeypadDigits) {
  struct Case { uint8_t scan; char expected; const char* key; };
  const Case cases[] = {
      {0x47, '7', "Home"}, {0x48, '8', "Up"},    {0x49, '9', "PgUp"}, {0x4B, '4', "Left"},
      {0x4D, '6', "Right"}, {0x4F, '1', "End"},  {0x50, '2', "Down"}, {0x51, '3', "PgDn"},
      {0x3B, '~', "F1"},   {0x53, '~', "Del"},   {0x00, '~', "NUL NUL"},
  };
  for (const Case& c : cases) {
    fake.PressKey(0, c.scan);
    EXPECT_EQ(DoorReadKey(), static_cast<uint8_t>(c.expected)) << c.key;
  }
}

TEST_F(DoorInputTest, PlainKeysComeBackUnchanged) {
  fake.PressKeys("6aZ~\x1b");
  fake.PressKey(0xE0);
  for (const int expected : {int{'6'}, int{'a'}, int{'Z'}, int{'~'}, 0x1b, 0xE0}) EXPECT_EQ(DoorReadKey(), expected);
}

TEST_F(DoorInputTest, CallersNulIsTranslatedWithTheCallersNextByte) {
  StartRemote();
  fake.serial.Type(std::string("\0\x4D\x1b[A", 5));
  EXPECT_EQ(DoorReadKey(), '6');
  // An ANSI terminal's cursor key reads as the same digit as doorway mode's.
  EXPECT_EQ(DoorReadKey(), '8');
  EXPECT_TRUE(fake.serial.incoming.empty());
}

// The sequences terminals send for the cursor and navigation keys (ANSI and
// VT220, application mode, xterm with modifiers, rxvt's Home and End), each
// in one burst, read as the keypad digits; the rest are unknown keys.
TEST_F(DoorInputTest, CallersAnsiCursorKeysBecomeKeypadDigits) {
  struct Case { const char* bytes; char expected; const char* key; };
  const Case cases[] = {
      {"\x1b[A", '8', "Up"},          {"\x1b[B", '2', "Down"},        {"\x1b[C", '6', "Right"},
      {"\x1b[D", '4', "Left"},        {"\x1bOA", '8', "Up (application mode)"},
      {"\x1bOB", '2', "Down (application mode)"}, {"\x1bOC", '6', "Right (application mode)"},
      {"\x1bOD", '4', "Left (application mode)"}, {"\x1b[H", '7', "Home"},
      {"\x1b[F", '1', "End"},         {"\x1bOH", '7', "Home (application mode)"},
      {"\x1bOF", '1', "End (application mode)"},   {"\x1b[1~", '7', "Home (VT220)"},
      {"\x1b[4~", '1', "End (VT220)"}, {"\x1b[5~", '9', "PgUp"},      {"\x1b[6~", '3', "PgDn"},
      {"\x1b[7~", '7', "Home (rxvt)"}, {"\x1b[8~", '1', "End (rxvt)"},
      {"\x1b[1;5C", '6', "Ctrl-Right (xterm)"},    {"\x1b[5;2~", '9', "Shift-PgUp"},
      {"\x1b[2~", '~', "Insert"},     {"\x1b[3~", '~', "Delete"},     {"\x1bOP", '~', "F1"},
      {"\x1b[15~", '~', "F5"},        {"\x1b[Z", '~', "Shift-Tab"},   {"\x1b[51~", '~', "no key"},
  };
  StartRemote();
  for (const Case& c : cases) {
    fake.serial.Type(std::string(c.bytes) + "k");
    EXPECT_EQ(DoorReadKey(), static_cast<uint8_t>(c.expected)) << c.key;
    // The key after the sequence is read on its own, unchanged.
    EXPECT_EQ(DoorReadKey(), 'k') << c.key;
  }
  EXPECT_TRUE(fake.serial.incoming.empty());
}

// A sequence that comes in several reads is still one key, read while the
// door sleeps on the line between the bytes.
TEST_F(DoorInputTest, ACursorKeySplitAcrossReadsIsOneKey) {
  StartRemote();
  const uint64_t at = fake.elapsedMs;
  fake.serial.TypeAt(at, "\x1b");
  fake.serial.TypeAt(at + 60, "[");
  fake.serial.TypeAt(at + 200, "5");
  fake.serial.TypeAt(at + 390, "~");
  const int idlesBefore = fake.idleCalls;
  EXPECT_EQ(DoorReadKey(), '9');
  EXPECT_EQ(fake.elapsedMs, at + 390);
  EXPECT_EQ(fake.idleCalls - idlesBefore, 3);
}

// An ESC with nothing after it is the Escape key, once a short wait (one
// sleep on the line, which the sysop's keys do not end) has passed; a byte
// after it that starts no sequence is a key of its own.
TEST_F(DoorInputTest, ACallersLoneEscapeIsTheEscapeKey) {
  StartRemote();
  fake.serial.Type("\x1b");
  fake.PressKeyAt(fake.elapsedMs + 100, 'k');
  uint64_t before = fake.elapsedMs;
  const int idlesBefore = fake.idleCalls;
  EXPECT_EQ(DoorReadKey(), 0x1b);
  EXPECT_EQ(fake.elapsedMs - before, 400u);
  EXPECT_EQ(fake.idleCalls - idlesBefore, 1);
  EXPECT_EQ(DoorReadKey(), 'k');

  struct Case { const char* bytes; std::vector<int> expected; const char* what; };
  const Case cases[] = {
      {"\x1bq", {0x1b, 'q'}, "Escape, then a letter"},
      {"\x1b\x1b[B", {0x1b, '2'}, "Escape, then Down"},
      {"\x1b\r", {0x1b, '\r'}, "Escape, then Enter"},
      {"\x1b[\r", {'~', '\r'}, "a sequence cut by Enter"},
  };
  for (const Case& c : cases) {
    fake.serial.Type(c.bytes);
    before = fake.elapsedMs;
    for (const int expected : c.expected) EXPECT_EQ(DoorReadKey(), expected) << c.what;
    EXPECT_EQ(fake.elapsedMs, before) << c.what;  // no wait: the byte was there
  }
  // A sequence cut short reads as an unknown key after the wait.
  fake.serial.Type("\x1b[1");
  before = fake.elapsedMs;
  EXPECT_EQ(DoorReadKey(), '~');
  EXPECT_EQ(fake.elapsedMs - before, 400u);
}

// However long a caller's sequence, the door reads a bounded number of its
// bytes as one key and goes on; the local keyboard's ESC is read at once.
TEST_F(DoorInputTest, ALongSequenceIsCutAndTheLocalEscapeDoesNotWait) {
  StartRemote();
  fake.serial.Type("\x1b[" + std::string(500, '1') + "A");
  EXPECT_EQ(DoorReadKey(), '~');
  EXPECT_EQ(fake.serial.incoming.size(), (2u + 500 + 1) - (1 + CursorKeySequence::kLongest));
  fake.serial.incoming.clear();
  fake.PressKeys("\x1b[A");
  const uint64_t before = fake.elapsedMs;
  for (const int expected : {0x1b, int{'['}, int{'A'}}) EXPECT_EQ(DoorReadKey(), expected);
  EXPECT_EQ(fake.elapsedMs, before);
}

TEST_F(DoorInputTest, ReadingAKeyRestartsTheSilence) {
  fake.Advance(5000);
  fake.PressKey('x');
  DoorReadKey();
  EXPECT_EQ(LastKeyTick, TickCount());
  EXPECT_GT(LastKeyTick, 0);
}

TEST_F(DoorInputTest, AltHHangsUpAndEndsWithCodeTwo) {
  StartRemote();
  fake.PressKey(0, 0x23);
  EXPECT_EQ(ExitCodeOf([] { DoorReadKey(); }), 2);
  EXPECT_EQ(fake.serial.calls, (std::vector<std::string>{"dtr", "flush", "deinit"}));
  EXPECT_EQ(fake.serial.sent, "");  // nothing more reaches the caller
  EXPECT_EQ(ComPort, 0);
  EXPECT_EQ(LocalText(1, 1, 26), "ERROR: SysOp pressed Alt-H");
  EXPECT_EQ(LocalText(1, 2, 24), "Quabbler.exe ABORTING!!!");
  EXPECT_EQ(Log(), LogEntry(DateText() + "   " + TimeText(), "ERROR: SysOp pressed Alt-H"));
}

// The sysop's keys come from the local keyboard only: the caller's NUL and
// scan code are read as a key of the caller's, whatever the scan code.
TEST_F(DoorInputTest, CallersExtendedKeysNeverActForTheSysop) {
  struct Case { const char* bytes; std::size_t size; uint8_t expected; const char* what; };
  const Case cases[] = {
      {"\0\x23", 2, '~', "caller's NUL 23h (the sysop's Alt-H) is an unknown key"},
      {"\0\x48", 2, '8', "caller's Up (doorway mode)"},
      {"\0\x4B", 2, '4', "caller's Left"},
      {"\0\x51", 2, '3', "caller's PgDn"},
      {"\0\x3B", 2, '~', "caller's F1"},
  };
  StartRemote();
  for (const Case& c : cases) {
    fake.serial.Type(std::string(c.bytes, c.size));
    EXPECT_EQ(DoorReadKey(), c.expected) << c.what;
  }
  EXPECT_EQ(ComPort, 1);
  EXPECT_EQ(std::count(fake.serial.calls.begin(), fake.serial.calls.end(), "dtr"), 0);
  EXPECT_EQ(Log().find("Alt-H"), std::string::npos);
}

TEST_F(DoorInputTest, ACallersNulAloneIsAKeyOfItsOwn) {
  StartRemote();
  fake.serial.Type(std::string("\0", 1));
  const int32_t before = TickCount();
  EXPECT_EQ(DoorReadKey(), '~');
  // Half a second, not for ever: the door goes on.
  EXPECT_GE(TickCount() - before, 9);
  EXPECT_LE(TickCount() - before, 11);
  fake.serial.Type("\x48");
  EXPECT_EQ(DoorReadKey(), 'H');
}

// The grace period is one sleep on the caller's line: a key the sysop types
// during it neither wakes it over and over nor pairs with the caller's NUL.
TEST_F(DoorInputTest, ACallersNulWaitsInOneSleepThatTheSysopsKeysDoNotEnd) {
  StartRemote();
  fake.serial.Type(std::string("\0", 1));
  fake.PressKeyAt(fake.elapsedMs + 100, 'k');
  const int32_t before = TickCount();
  const int idlesBefore = fake.idleCalls;
  EXPECT_EQ(DoorReadKey(), '~');
  EXPECT_EQ(fake.idleCalls - idlesBefore, 1);
  EXPECT_GE(TickCount() - before, 9);
  EXPECT_LE(TickCount() - before, 11);
  EXPECT_EQ(DoorReadKey(), 'k');
}

TEST_F(DoorInputTest, ScanCodeComesFromTheSideThatSentTheNul) {
  StartRemote();
  // The caller's NUL waits with the sysop's plain key typed after it: the
  // sysop's key is taken first, and the caller's NUL pairs with the caller's
  // own next byte, never with a key of the sysop's.
  fake.serial.Type(std::string("\0\x23", 2));
  fake.PressKeys("k");
  EXPECT_EQ(DoorReadKey(), 'k');
  EXPECT_EQ(DoorReadKey(), '~');
  // The sysop's NUL pairs with the sysop's scan code while the caller's
  // bytes wait.
  fake.serial.Type("c");
  fake.PressKey(0, 0x4D);
  EXPECT_EQ(DoorReadKey(), '6');
  EXPECT_EQ(DoorReadKey(), 'c');
}

// --- Inactivity ---------------------------------------------------------

TEST_F(DoorInputTest, SilenceWarnsOnceThenEndsTheCall) {
  StartRemote();
  const int32_t start = LastKeyTick = TickCount();

  AdvanceToTick(start + 818);
  EXPECT_FALSE(DoorKeyPressed());
  EXPECT_EQ(fake.serial.sent, "");

  ScreenGotoXY(5, 10);
  AdvanceToTick(start + 819);
  EXPECT_FALSE(DoorKeyPressed());
  EXPECT_EQ(fake.serial.sent, kWarning);
  EXPECT_EQ(LocalText(1, 1, 37), "WARNING: Inactivity TimeOut Imminent!");
  EXPECT_EQ(fake.screen.At(1, 1).attr, 0x0F);
  EXPECT_EQ(ScreenWhereX(), 5);  // restored to where it was
  EXPECT_EQ(ScreenWhereY(), 10);

  AdvanceToTick(start + 1091);
  EXPECT_FALSE(DoorKeyPressed());
  EXPECT_EQ(fake.serial.sent, kWarning);  // not repeated while polling

  AdvanceToTick(start + 1092);
  EXPECT_EQ(ExitCodeOf([] { DoorKeyPressed(); }), 2);
  EXPECT_NE(fake.serial.sent.find("ERROR: User Inactivity TimeOut!\r\n"), std::string::npos);
  EXPECT_NE(Log().find("\r\nERROR: User Inactivity TimeOut!\r\n"), std::string::npos);
}

TEST_F(DoorInputTest, AKeyBetweenWarningAndTimeOutStartsANewSilence) {
  StartRemote();
  const int32_t start = LastKeyTick = TickCount();
  AdvanceToTick(start + 900);
  EXPECT_FALSE(DoorKeyPressed());
  EXPECT_EQ(Count(fake.serial.sent, kWarning), 1);

  fake.PressKey('k');
  EXPECT_TRUE(DoorKeyPressed());
  EXPECT_EQ(DoorReadKey(), 'k');
  const int32_t again = LastKeyTick;
  EXPECT_EQ(again, start + 900);

  AdvanceToTick(start + 1092);  // past the first silence's time-out
  EXPECT_FALSE(DoorKeyPressed());
  AdvanceToTick(again + 818);
  EXPECT_FALSE(DoorKeyPressed());
  EXPECT_EQ(Count(fake.serial.sent, kWarning), 1);
  AdvanceToTick(again + 819);
  EXPECT_FALSE(DoorKeyPressed());
  EXPECT_EQ(Count(fake.serial.sent, kWarning), 2);
}

TEST_F(DoorInputTest, AWaitingUnreadKeyCountsAsActivity) {
  const int32_t start = LastKeyTick = TickCount();
  AdvanceToTick(start + 600);
  fake.PressKey('x');
  EXPECT_TRUE(DoorKeyPressed());
  EXPECT_TRUE(DoorKeyPressed());  // still waiting: it was not read
  EXPECT_EQ(LastKeyTick, start + 600);
}

TEST_F(DoorInputTest, SilenceIsAMinuteAcrossMidnightAndClockSteps) {
  fake.SetClock(1995, 7, 4, 23, 59, 50);
  StartRemote();
  const int32_t start = LastKeyTick = TickCount();
  // Midnight passes, then the clock is set an hour back and two forward:
  // the silence is counted on the monotonic clock alone.
  AdvanceToTick(start + 400);
  fake.StepWallClock(-3600 * 1000);
  EXPECT_FALSE(DoorKeyPressed());
  fake.StepWallClock(7200 * 1000);
  AdvanceToTick(start + 818);
  EXPECT_FALSE(DoorKeyPressed());
  EXPECT_EQ(fake.serial.sent, "");
  AdvanceToTick(start + 819);
  EXPECT_FALSE(DoorKeyPressed());
  EXPECT_EQ(fake.serial.sent, kWarning);
  AdvanceToTick(start + 1091);
  EXPECT_FALSE(DoorKeyPressed());
  AdvanceToTick(start + 1092);
  EXPECT_EQ(ExitCodeOf([] { DoorKeyPressed(); }), 2);
}

// --- End time and watch -------------------------------------------------

struct EndTimeCase {
  const char* what;
  DateTime start;  // full year
  int32_t minutes;
  DateTime end;    // year minus 1900
};

TEST_F(DoorInputTest, EndTimeRollsOverHoursDaysMonthsAndYears) {
  const EndTimeCase cases[] = {
      {"same hour", {1995, 7, 4, 12, 0, 30}, 15, {95, 7, 4, 12, 15, 30}},
      {"zero minutes", {1995, 7, 4, 12, 0, 0}, 0, {95, 7, 4, 12, 0, 0}},
      {"next hour", {1995, 7, 4, 12, 50, 0}, 20, {95, 7, 4, 13, 10, 0}},
      {"month's end", {1995, 4, 30, 23, 50, 0}, 20, {95, 5, 1, 0, 10, 0}},
      {"year's end", {1995, 12, 31, 23, 50, 0}, 20, {96, 1, 1, 0, 10, 0}},
      {"leap February", {1996, 2, 28, 23, 50, 0}, 20, {96, 2, 29, 0, 10, 0}},
      {"plain February", {1995, 2, 28, 23, 50, 0}, 20, {95, 3, 1, 0, 10, 0}},
      {"three days past the end", {1995, 4, 30, 23, 0, 0}, 3000, {95, 5, 1, 1, 0, 0}},
      {"minute field wraps at 16 bits", {1995, 7, 4, 12, 30, 0}, 65536 + 10, {95, 7, 4, 12, 40, 0}},
  };
  for (const EndTimeCase& c : cases) {
    fake.SetClock(c.start.Year, static_cast<uint8_t>(c.start.Month), static_cast<uint8_t>(c.start.Day),
                  static_cast<uint8_t>(c.start.Hour), static_cast<uint8_t>(c.start.Minute),
                  static_cast<uint8_t>(c.start.Second));
    DoorTimeLimit = c.minutes;
    ComputeEndTime();
    const DateTime& e = DoorEndTime;
    EXPECT_EQ((std::vector<int>{e.Year, e.Month, e.Day, e.Hour, e.Minute, e.Second}),
              (std::vector<int>{c.end.Year, c.end.Month, c.end.Day, c.end.Hour, c.end.Minute, c.end.Second}))
        << c.what;
    DateTime full = e;
    full.Year = static_cast<uint16_t>(full.Year + 1900);
    EXPECT_EQ(DoorEndStamp, CalendarStamp(full)) << c.what;
  }
}

TEST_F(DoorInputTest, StampsKeepTheOrderOfTimeAsSignedNumbers) {
  const DateTime moments[] = {
      {1967, 1, 1, 0, 0, 0},   {1980, 1, 1, 0, 0, 0},     {1995, 7, 4, 12, 0, 0},
      {1995, 7, 4, 12, 0, 1},  {1999, 12, 31, 23, 59, 59}, {2000, 1, 1, 0, 0, 0},
      {2026, 12, 22, 2, 7, 14}, {2033, 6, 30, 23, 59, 59},
  };
  for (std::size_t i = 1; i < std::size(moments); ++i)
    EXPECT_LT(CalendarStamp(moments[i - 1]), CalendarStamp(moments[i])) << i;
  EXPECT_EQ(static_cast<uint32_t>(CalendarStamp({1900, 0, 0, 0, 0, 1})), 1u);
}

TEST_F(DoorInputTest, TimeLimitOfZeroEndsTheCallFromTheNextSecond) {
  StartRemote();
  fake.SetClock(1995, 7, 4, 12, 0, 0, 50);
  DoorTimeLimit = 0;
  ComputeEndTime();
  DoorWatch();
  fake.Advance(499);  // 12:00:00.99, still the end second
  DoorWatch();
  fake.Advance(1);
  EXPECT_EQ(ExitCodeOf([] { DoorWatch(); }), 2);
  // The line is still driven: the caller reads why.
  EXPECT_NE(fake.serial.sent.find("\x1b[0m\x1b[2J\aERROR: User Out of Time!\r\nQuabbler.exe ABORTING!!!"),
            std::string::npos);
  EXPECT_NE(Log().find("\r\nERROR: User Out of Time!\r\n"), std::string::npos);
}

TEST_F(DoorInputTest, AClockSetUnderTheCallMovesNeitherItsEndNorItsTimeLeft) {
  StartRemote();
  fake.SetClock(1995, 7, 4, 12, 0, 0);
  DoorTimeLimit = 5;
  ComputeEndTime();
  fake.Advance(60 * 1000);
  DoorWatch();
  EXPECT_EQ(fake.ScreenRow(25).substr(54, 8), "00:04:00");
  // Forward an hour (the end time would have passed), then back two (a
  // DST change would have given the caller an hour more).
  for (const int64_t step : {3600 * 1000, -7200 * 1000}) {
    fake.StepWallClock(step);
    fake.Advance(1000);
    DoorWatch();
  }
  EXPECT_EQ(fake.ScreenRow(25).substr(54, 8), "00:03:58");
  // The wall clock shows and logs the time as it is now.
  EXPECT_EQ(TimeText(), "11:01:02");
  fake.Advance(238 * 1000);
  DoorWatch();
  EXPECT_EQ(fake.ScreenRow(25).substr(54, 8), "00:00:00");
  fake.Advance(999);
  DoorWatch();
  fake.Advance(1);
  EXPECT_EQ(ExitCodeOf([] { DoorWatch(); }), 2);
  EXPECT_NE(Log().find("\r\n07/04/1995   11:05:01\r\nERROR: User Out of Time!\r\n"), std::string::npos) << Log();
}

TEST_F(DoorInputTest, ACallerWhoseLineTakesNothingForAMinuteIsLetGo) {
  StartRemote();
  ComputeEndTime();
  fake.serial.readerStopped = true;
  const int32_t start = TickCount();
  // The caller keeps typing and the program keeps drawing: only the line
  // taking nothing counts.
  for (int32_t tick = start; tick <= start + 1091; tick += 50) {
    AdvanceToTick(tick);
    fake.serial.Type("6");
    DoorWrite("step");
    ASSERT_TRUE(DoorKeyPressed());
    DoorReadKey();
    DoorWatch();
  }
  AdvanceToTick(start + 1092);
  EXPECT_EQ(ExitCodeOf([] { DoorWatch(); }), 2);
  EXPECT_EQ(ComPort, 0);
  EXPECT_EQ(LocalText(1, 1, 35), "ERROR: User Not Reading: Line Full!");
  EXPECT_EQ(Log(), LogEntry(DateText() + "   " + TimeText(), "ERROR: User Not Reading: Line Full!"));
  EXPECT_EQ(fake.serial.sent, "");
}

// More output than the send queue holds, to a line that takes nothing: the
// program waits for the line, and after a minute lets the caller go.
TEST_F(DoorInputTest, AFullQueueWaitsForTheLineAndAMinuteOfNothingEndsTheCall) {
  StartRemote();
  ComputeEndTime();
  fake.serial.readerStopped = true;
  const int32_t start = TickCount();
  EXPECT_EQ(ExitCodeOf([] { DoorWrite(std::string(kTxQueueSize + 10, 'x')); }), 2);
  EXPECT_GT(TickCount(), start + 1091);
  EXPECT_LE(TickCount(), start + 1091 + 5);
  EXPECT_EQ(ComPort, 0);
  EXPECT_EQ(LocalText(1, 1, 35), "ERROR: User Not Reading: Line Full!");
  EXPECT_EQ(Log(), LogEntry(DateText() + "   " + TimeText(), "ERROR: User Not Reading: Line Full!"));
}

// While it waits, the time limit and the carrier are watched as in play.
TEST_F(DoorInputTest, TheWaitOfAFullQueueKeepsTheTimeLimitAndTheCarrier) {
  struct Case { bool carrier; int minutes; const char* error; };
  const Case cases[] = {
      {false, 30, "ERROR: Carrier Lost!"},
      {true, 0, "ERROR: User Out of Time!"},
  };
  for (const Case& c : cases) {
    ResetSerialState();
    fake.serial = platform::FakeSerial();
    fake.serial.clock = &fake.elapsedMs;
    StartRemote();
    DoorTimeLimit = c.minutes;
    ComputeEndTime();
    fake.serial.readerStopped = true;
    fake.serial.carrier = c.carrier;
    const int32_t start = TickCount();
    EXPECT_EQ(ExitCodeOf([] { DoorWrite(std::string(kTxQueueSize + 10, 'x')); }), 2) << c.error;
    // Well before the minute of a full line.
    EXPECT_LT(TickCount(), start + 1091) << c.error;
    EXPECT_NE(Log().find(c.error), std::string::npos) << c.error << Log();
    std::remove("Quabbler.Log");
  }
}

TEST_F(DoorInputTest, ALineThatTakesAgainStartsTheCountAfresh) {
  StartRemote();
  ComputeEndTime();
  fake.serial.readerStopped = true;
  const int32_t start = TickCount();
  DoorWrite("held");
  AdvanceToTick(start + 1000);
  DoorWatch();
  fake.serial.readerStopped = false;
  DoorWatch();  // the watch hands the held output on
  EXPECT_EQ(fake.serial.sent, "held");
  fake.serial.readerStopped = true;
  DoorWrite("again");
  AdvanceToTick(start + 2000);
  DoorWatch();
  EXPECT_EQ(ComPort, 1);
}

TEST_F(DoorInputTest, CarrierLossDropsTheLineFirst) {
  StartRemote();
  ComputeEndTime();
  DoorWatch();
  const std::string before = fake.serial.sent;
  fake.serial.carrier = false;
  EXPECT_EQ(ExitCodeOf([] { DoorWatch(); }), 2);
  EXPECT_EQ(fake.serial.sent, before);
  EXPECT_EQ(fake.serial.calls, (std::vector<std::string>{"flush", "deinit"}));
  EXPECT_EQ(ComPort, 0);
  EXPECT_EQ(LocalText(1, 1, 20), "ERROR: Carrier Lost!");
  EXPECT_EQ(Log(), LogEntry(DateText() + "   " + TimeText(), "ERROR: Carrier Lost!"));
}

TEST_F(DoorInputTest, LocalRunHasAlwaysCarrier) {
  ComputeEndTime();
  DoorCheckCarrier();
  fake.serial.carrier = false;
  DoorWatch();
  EXPECT_EQ(ComPort, 0);
}

TEST_F(DoorInputTest, WatchDrawsTheTimeLeft) {
  ComputeEndTime();
  fake.Advance(61000);
  DoorWatch();
  EXPECT_EQ(LocalText(55, 25, 8), "00:13:59");
}

// --- Waits --------------------------------------------------------------

TEST_F(DoorInputTest, SpinnerStartsWithSlashAndGoesOnAcrossWaits) {
  StartRemote();
  ComputeEndTime();
  // Frames stand three ticks (about 165 ms): a key after 400 ms sees three.
  fake.PressKeyAt(fake.elapsedMs + 400, 'k');
  DoorSpinWait();
  EXPECT_EQ(fake.serial.sent, "\x1b[30;1;47m/\x1b[D-\x1b[D\\\x1b[D\xB3");
  EXPECT_EQ(DoorReadKey(), 'k');  // the key was left waiting

  fake.serial.sent.clear();
  fake.PressKeyAt(fake.elapsedMs + 400, 'j');
  DoorSpinWait();
  EXPECT_EQ(fake.serial.sent, "\x1b[30;1;47m|\x1b[D/\x1b[D-\x1b[D\xB3");
  EXPECT_EQ(SpinnerIndex, 3);
}

TEST_F(DoorInputTest, SpinnerWithAKeyAlreadyWaitingSendsOnlyColourAndBar) {
  StartRemote();
  ComputeEndTime();
  fake.PressKey('z');
  DoorSpinWait();
  EXPECT_EQ(fake.serial.sent, "\x1b[30;1;47m\xB3");
  EXPECT_EQ(SpinnerIndex, 1);
}

TEST_F(DoorInputTest, SpinnerEndsOnTheKeyWithoutDelay) {
  StartRemote();
  ComputeEndTime();
  const uint64_t keyAt = fake.elapsedMs + 2000;
  fake.PressKeyAt(keyAt, 'k');
  DoorSpinWait();
  EXPECT_EQ(fake.elapsedMs, keyAt);
  // The frames go to the line as the wait sleeps: it is never drained.
  EXPECT_EQ(std::count(fake.serial.calls.begin(), fake.serial.calls.end(), "flush"), 0);
}

TEST_F(DoorInputTest, SpinnerSleepsFromFrameToFrame) {
  // A waiting node should cost next to no CPU: between frames the loop
  // sleeps until the next frame is due, instead of waking at every tick.
  StartRemote();
  ComputeEndTime();
  const uint64_t keyAt = fake.elapsedMs + 5000;
  fake.PressKeyAt(keyAt, 'k');
  const int idlesBefore = fake.idleCalls;
  DoorSpinWait();
  const double frames = 5000.0 / (3 * 86400000.0 / 1573040);
  EXPECT_LE(fake.idleCalls - idlesBefore, frames + 2);
  EXPECT_GE(fake.idleCalls - idlesBefore, frames - 1);
  // Every frame stood its three ticks: 30 frames in 5 s.
  EXPECT_EQ(static_cast<int>(std::count(fake.serial.sent.begin(), fake.serial.sent.end(), '\x1b')), 1 + 31);
}

TEST_F(DoorInputTest, PressAnyKeyWakesOnlyForTheClocksSeconds) {
  StartRemote();
  ComputeEndTime();
  const uint64_t keyAt = fake.elapsedMs + 10000;
  fake.PressKeyAt(keyAt, 'k');
  const int idlesBefore = fake.idleCalls;
  DoorWaitKey();
  EXPECT_EQ(fake.elapsedMs, keyAt);
  EXPECT_LE(fake.idleCalls - idlesBefore, 11);
  EXPECT_EQ(LocalText(55, 25, 8), "00:14:51");  // drawn at the last second before the key
}

TEST_F(DoorInputTest, ASilentWaitWakesForTheWarningAndTheTimeOutOnTheirTicks) {
  StartRemote();
  ComputeEndTime();
  const int32_t start = LastKeyTick = TickCount();
  fake.serial.sent.clear();
  EXPECT_EQ(ExitCodeOf([] { DoorWaitKey(); }), 2);
  // The warning came on the first tick past 818, the end on the first past 1091.
  EXPECT_EQ(TickCount(), start + 1092);
  EXPECT_EQ(fake.MonotonicMs(), TickStartMs(start + 1092));
  EXPECT_EQ(fake.serial.sent.find(kWarning), 0u);
}

TEST_F(DoorInputTest, WaitKeyThrowsAwayTypedAheadKeysAndTheKeyThatEndsIt) {
  StartRemote();
  ComputeEndTime();
  fake.PressKey('a');
  fake.serial.Type("b");
  const uint64_t keyAt = fake.elapsedMs + 1500;
  fake.PressKeyAt(keyAt, 'c');
  DoorWaitKey();
  EXPECT_EQ(fake.elapsedMs, keyAt);
  EXPECT_FALSE(ComCharReady());
  ASSERT_GE(fake.serial.calls.size(), 3u);
  EXPECT_EQ(fake.serial.calls.front(), "purge");
  EXPECT_EQ(fake.serial.calls[1], "flush");
  EXPECT_EQ(fake.serial.calls.back(), "purge");
  EXPECT_EQ(LocalText(55, 25, 8), "00:14:59");  // the watch ran meanwhile
}

TEST_F(DoorInputTest, WaitKeyEndsTheCallWhenTheTimeRunsOut) {
  DoorTimeLimit = 0;
  ComputeEndTime();
  EXPECT_EQ(ExitCodeOf([] { DoorWaitKey(); }), 2);
  EXPECT_NE(Log().find("ERROR: User Out of Time!"), std::string::npos);
}

}  // namespace
