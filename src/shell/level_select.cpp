/*
 * Runs the screen on which a caller picks a level. LevelSelect draws the list once, then loops on
 * keys: 2 and 8 move the bar, Enter stores an open level in the user record, Escape leaves it
 * unchanged. One Selection carries the bar's level and the window's first level through the
 * drawing helpers, which repaint two rows for a move inside the window and everything after a
 * scroll.
 */
#include "shell/level_select.h"

#include <algorithm>

#include "door/ansi_file.h"
#include "door/output.h"
#include "shell/levels.h"
#include "shell/menu.h"
#include "shell/user_base.h"
#include "util/text.h"

namespace {

constexpr int kFirstRow = 6;
constexpr int kWindowRows = 16;
constexpr int kMarkerColumn = 52;

struct Selection {
  int selected;
  int top;
};

bool IsOpen(int level) { return LevelTable[level].RequiredProgress <= UserRecord.Progress; }

const char* LevelColour(int level) { return IsOpen(level) ? "\x1b[0;1m" : "\x1b[0m"; }

void DrawPlainLine(int level, int row) {
  DoorWriteAt(10, row, std::string(LevelColour(level)) + LevelNumberText(level) + " " + LevelTable[level].Title);
}

// The plain form that also covers what the bar left on its row.
void RedrawPlainLine(int level, int row) {
  // Four blanks, three digits, a space and 36 for the title make 44 columns, the same span as the
  // bar, so nothing red stays behind.
  DoorWriteAt(6, row, std::string(LevelColour(level)) + "    " + LevelNumberText(level) + " " +
                          PaddedRight(LevelTable[level].Title, 36));
}

void DrawSelectedLine(int level, int row) {
  DoorWriteAt(6, row, "\x1b[37;1;41m  > " + LevelNumberText(level) + " " + PaddedRight(LevelTable[level].Title, 33) +
                          "<  ");
}

void DrawMarker(int level) { DoorWriteAt(kMarkerColumn, MarkerRow(level), "\x1b[0;31;47m\xFE"); }
void EraseMarker(int level) { DoorWriteAt(kMarkerColumn, MarkerRow(level), "\x1b[47m "); }

void ClearWindow() {
  // The colours are reset first because EraseMarker leaves a grey background, which the blanks
  // would otherwise take on.
  DoorWrite("\x1b[0m");
  for (int row = kFirstRow; row < kFirstRow + kWindowRows; ++row) DoorWriteAt(6, row, std::string(44, ' '));
}

void DrawList(const Selection& s) {
  DoorWrite("\x1b[0;1m");
  for (int row = kFirstRow; row < kFirstRow + kWindowRows; ++row) {
    const int level = s.top + row - kFirstRow;
    // Rows past the last level are not written, so a scroll has to clear the window beforehand.
    if (level <= LevelCount && level != s.selected) DrawPlainLine(level, row);
  }
  DrawSelectedLine(s.selected, s.selected - s.top + kFirstRow);
  DrawMarker(s.selected);
}

void MoveDown(Selection& s) {
  if (s.selected >= LevelCount) return;
  // The marker's row is worked out from the level, so it is erased before the selection changes.
  EraseMarker(s.selected);
  ++s.selected;
  if (s.selected > s.top + kWindowRows - 1) {
    ClearWindow();
    // With top 1, moving from 16 to 17 makes top 7 and puts the bar on row 16, leaving levels in
    // view below it.
    s.top = std::min(s.top + 6, s.selected);
    DrawList(s);
  } else {
    RedrawPlainLine(s.selected - 1, s.selected - s.top + kFirstRow - 1);
    DrawSelectedLine(s.selected, s.selected - s.top + kFirstRow);
  }
  DrawMarker(s.selected);
}

void MoveUp(Selection& s) {
  if (s.selected <= 1) return;
  EraseMarker(s.selected);
  --s.selected;
  if (s.selected < s.top) {
    ClearWindow();
    // With top 17, moving from 17 to 16 makes top 7 and puts the bar on row 15.
    s.top = std::max(s.top - 10, 1);
    DrawList(s);
  } else {
    RedrawPlainLine(s.selected + 1, s.selected - s.top + kFirstRow + 1);
    DrawSelectedLine(s.selected, s.selected - s.top + kFirstRow);
  }
  DrawMarker(s.selected);
}

}  // namespace

std::string LevelNumberText(int32_t level) {
  std::string text = std::to_string(level);
  if (level >= 0 && text.size() < 3) text.insert(0, 3 - text.size(), '0');
  return text;
}

int MarkerRow(int level) {
  // The start-up refuses an empty table; the guard only keeps a misuse from
  // dividing by zero.
  if (LevelCount < 1) return 7;
  // Multiplying before the integer division keeps the fraction: level 128 of 256 gives 7 + 6 = 13.
  return 7 + (13 * level) / LevelCount;
}

void LevelSelect() {
  ShowAnsiFile("QW4.ANS");
  // A level this table does not have (a record from a longer levels file)
  // starts the screen at level 1.
  const int current = PlayableLevel(UserRecord.CurrentLevel);
  DoorWriteAt(66, 8, "\x1b[0;30;47m" + LevelNumberText(current));
  Selection s{current, std::max(current - 8, 1)};
  DrawList(s);

  for (bool done = false; !done;) {
    DoorGotoXY(43, 3);
    switch (MenuReadKey()) {
      case '2':
        MoveDown(s);
        break;
      case '8':
        MoveUp(s);
        break;
      case kKeyEnter:
        // The choice is not kept: the caller's level stays as it was.
        if (!LevelTable[s.selected].Available) {
          TellLevelNotAvailable(s.selected);
          return;
        }
        if (IsOpen(s.selected)) {
          UserRecord.CurrentLevel = s.selected;
          done = true;
        } else {
          DoorWrite("\a");
        }
        break;
      case kKeyEscape:
        done = true;
        break;
      default:
        break;
    }
  }
  // Escape arrives here too, with CurrentLevel as it was, even if the screen had started at level
  // 1 instead.
  SaveUser();
  ReturnToMainMenu();
}
