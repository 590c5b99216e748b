#include "door/status_line.h"

#include "comm/local_screen.h"
#include "comm/serial.h"
#include "door/door_state.h"
#include "door/drop_file.h"
#include "door/input.h"
#include "door/output.h"
#include "platform/platform.h"
#include "util/clock.h"
#include "util/text.h"

bool RemoteClock = false;
int LastShownSecond = 99;

namespace {

constexpr uint8_t kStatusAttr = 0x70;  // black on light grey
constexpr int kStatusWidth = 79;       // column 80 is left as it was
constexpr int kNameColumn = 41;
constexpr int kNodeColumn = 14;
constexpr int kStartColumn = 32;
constexpr int kTimeLeftColumn = 55;
constexpr int kDoorWindowBottom = 23;  // rows 24 and 25 are the status line's
constexpr int32_t kSecondsPerDay = 86400;

// Row 24: the door's name ending in column 11, "User:" in columns 35-39.
std::string Row24Text() {
  std::string text = "   " + CutText(DoorName, 8) + std::string(6, ' ') + std::string(17, ' ') + "User:" +
                     std::string(40, ' ');
  while (text.size() < static_cast<std::size_t>(kStatusWidth)) text.insert(text.begin(), ' ');
  return text;
}

// Row 25: the three labels, the values are written into their places.
std::string Row25Text() {
  return std::string(7, ' ') + "Node:" + std::string(8, ' ') + "StartTime:" + std::string(14, ' ') +
         "TimeLeft:" + std::string(26, ' ');
}

std::string ClockText(const DateTime& t) {
  return TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute) + ":" + TwoDigits(t.Second);
}

}  // namespace

void DrawStatusLine() {
  DoorWrite("\x1b[0;30;47m");
  ScreenAttr = kStatusAttr;
  ScreenSetWindow(1, 1, 80, 25);
  ScreenGotoXY(1, 24);
  ScreenWrite(Row24Text());
  // A long name stops at the row's end, column 80: writing on would wrap
  // into row 25 and, from there, scroll the whole screen.
  ScreenGotoXY(kNameColumn, 24);
  ScreenWrite(CutText(CallerName, platform::TextScreen::kColumns - kNameColumn + 1));
  ScreenGotoXY(1, 25);
  ScreenWrite(Row25Text());
  ScreenGotoXY(kNodeColumn, 25);
  ScreenWrite(ComPort == 0 ? std::string("Local") : DecimalText(DropInfo.Node));
  ScreenGotoXY(kStartColumn, 25);
  ScreenWrite(TimeText());
  ScreenSetWindow(1, 1, 80, kDoorWindowBottom);
  DoorWrite("\x1b[0m");
}

void DrawTimeLeft(const DateTime& now) {
  DateTime left = DoorEndTime;
  SubtractTimeOfDay(left, now);
  if (LastShownSecond == left.Second) return;

  const int column = ScreenWhereX();
  const int row = ScreenWhereY();
  const uint8_t attr = ScreenAttr;

  ScreenSetWindow(1, 1, 80, 25);
  ScreenAttr = kStatusAttr;
  ScreenGotoXY(kTimeLeftColumn, 25);
  ScreenWrite(std::string(8, ' '));
  ScreenGotoXY(kTimeLeftColumn, 25);
  const std::string text = ClockText(left);
  ScreenWrite(text);

  ScreenAttr = attr;
  // Always the door's rows, whatever the window was: a screen file's mode
  // switch widens it to the whole screen, and the next redraw mends that
  // before a clear could wipe the status line.
  ScreenSetWindow(1, 1, 80, kDoorWindowBottom);
  ScreenGotoXY(column, row);

  if (RemoteClock) {
    DoorGotoXY(70, 23);
    DoorWrite(text);
    DoorGotoXY(column, row);
  }
  LastShownSecond = left.Second;
}

int32_t SecondsOfDay(const DateTime& t) {
  return static_cast<int32_t>(t.Hour) * 3600 + static_cast<int32_t>(t.Minute) * 60 + t.Second;
}

void SetTimeOfDay(DateTime& t, int32_t seconds) {
  t.Year = 1980;
  t.Month = 1;
  t.Day = 1;
  int32_t s = seconds % kSecondsPerDay;
  if (s < 0) s += kSecondsPerDay;
  t.Hour = static_cast<uint16_t>(s / 3600);
  t.Minute = static_cast<uint16_t>(s % 3600 / 60);
  t.Second = static_cast<uint16_t>(s % 60);
}

void SubtractTimeOfDay(DateTime& a, const DateTime& b) {
  int32_t seconds = SecondsOfDay(a);
  if (seconds < SecondsOfDay(b)) seconds += kSecondsPerDay;
  SetTimeOfDay(a, seconds - SecondsOfDay(b));
}

void ResetStatusLineState() {
  RemoteClock = false;
  LastShownSecond = 99;
}
