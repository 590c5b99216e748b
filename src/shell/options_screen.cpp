/*
 * Lets the caller switch three option bytes, redrawing just the marks that move. All toggles act
 * on a copy of UserRecord; Accept copies it back and saves, and leaving drops it. Enter is
 * translated into the selected item's letter, so moving to an item and pressing its hot key run
 * the same code.
 */
#include "shell/options_screen.h"

#include <cstdint>

#include "door/ansi_file.h"
#include "door/output.h"
#include "door/status_line.h"
#include "shell/menu.h"
#include "shell/user_base.h"

namespace {

constexpr const char* kMarkColour = "\x1b[31;1;40m";
constexpr int kOnColumn = 17;
constexpr int kOffColumn = 28;
constexpr int kFirstOptionRow = 8;
constexpr int kShowMessagesRow = 12;
constexpr int kLinePacingRow = 16;

// FirstOption and ShowMessages are marked in column 17 when on.
int MarkColumn(uint8_t option) { return option != 0 ? kOnColumn : kOffColumn; }
// LinePacing is the other way round: column 17 means off.
int LinePacingColumn(uint8_t option) { return option == 0 ? kOnColumn : kOffColumn; }

// The column follows from the option's value, so the old mark must be erased before the flip and
// the new one drawn after it. Any non-zero byte counts as on: 9 becomes 0, and the next toggle
// gives 1.
void ToggleOption(uint8_t& option, int row) {
  DoorWrite(kMarkColour);
  DoorWriteAt(MarkColumn(option), row, " ");
  option = option == 0 ? 1 : 0;
  DoorWriteAt(MarkColumn(option), row, "X");
}

void ToggleLinePacing(uint8_t& option) {
  DoorWrite(kMarkColour);
  if (option == 0) {
    DoorWriteAt(kOnColumn, kLinePacingRow, " ");
    DoorWriteAt(kOffColumn, kLinePacingRow, "X");
    option = 1;
  } else {
    DoorWriteAt(kOnColumn, kLinePacingRow, "X");
    DoorWriteAt(kOffColumn, kLinePacingRow, " ");
    option = 0;
  }
}

enum class Outcome { Stay, Accept, Leave };

}  // namespace

void OptionsScreen() {
  RemoteClock = false;
  ShowAnsiFile("QW3.Ans");
  // The colour goes out with the first mark and holds for the next two; the reset at the end
  // closes it.
  DoorWriteAt(MarkColumn(UserRecord.FirstOption), kFirstOptionRow, std::string(kMarkColour) + "X");
  DoorWriteAt(MarkColumn(UserRecord.ShowMessages), kShowMessagesRow, "X");
  DoorWriteAt(LinePacingColumn(UserRecord.LinePacing), kLinePacingRow, "X");
  DoorWriteAt(29, 17, "\x1b[0m");

  UserRecordData working = UserRecord;
  int item = 1;
  Outcome outcome = Outcome::Stay;
  while (outcome == Outcome::Stay) {
    DoorGotoXY(43, 15 + item);
    uint8_t key = MenuReadKey();
    // item stays within 1 to 5, so the index stays within the five letters: item 3 gives 'T'.
    if (key == kKeyEnter) key = static_cast<uint8_t>("SMTAE"[item - 1]);
    switch (key) {
      case '2':
        if (item < 5) ++item;
        break;
      case '8':
        if (item > 1) --item;
        break;
      case 'S':
        ToggleOption(working.FirstOption, kFirstOptionRow);
        break;
      case 'M':
        ToggleOption(working.ShowMessages, kShowMessagesRow);
        break;
      case 'T':
        ToggleLinePacing(working.LinePacing);
        break;
      case 'A':
        outcome = Outcome::Accept;
        break;
      case 'E':
        outcome = Outcome::Leave;
        break;
      default:
        break;
    }
  }
  if (outcome == Outcome::Accept) {
    // This replaces the whole record, so a change made to UserRecord itself while the loop runs
    // would be lost.
    UserRecord = working;
    SaveUser();
  }
  ReturnToMainMenu();
  RemoteClock = true;
}
