/*
 * Runs the caller's menus as loops that put the cursor on the selected item, wait in MenuReadKey
 * and act on the key. MainMenu paints its screen once and hands each choice to RunMainItem, whose
 * false result ends the loop and leads to the saving of the record. The instructions and scores
 * menus draw over that screen, so both finish with ReturnToMainMenu. MainMenu turns RemoteClock
 * on, and ScoreMenu turns it off for its own run.
 */
#include "shell/main_menu.h"

#include "door/ansi_file.h"
#include "door/input.h"
#include "door/output.h"
#include "door/status_line.h"
#include "shell/level_select.h"
#include "shell/levels.h"
#include "shell/menu.h"
#include "shell/options_screen.h"
#include "shell/top_ten.h"
#include "shell/user_base.h"

std::function<void(int16_t level)> PlayLevelHook;

namespace {

// The values also place the cursor: MainMenu uses row 9 + item, so Play is row 10 and Quit row 15.
enum MainItem { ItemPlay = 1, ItemInstructions, ItemChooseLevel, ItemScores, ItemOptions, ItemQuit };

void Play() {
  // A level this table does not have (a record from a longer levels file)
  // is played as level 1.
  const int16_t level = PlayableLevel(UserRecord.CurrentLevel);
  // TellLevelNotAvailable repaints the main menu itself, so a plain return is enough here.
  if (!LevelTable[level].Available) {
    TellLevelNotAvailable(level);
    return;
  }
  // Calling an empty std::function throws, so without a hook the item does nothing.
  if (PlayLevelHook != nullptr) PlayLevelHook(level);
}

// Runs one item of the main menu; false once the caller quits.
bool RunMainItem(int item) {
  switch (item) {
    case ItemPlay: Play(); break;
    case ItemInstructions: InstructionMenu(); break;
    case ItemChooseLevel: LevelSelect(); break;
    case ItemScores: ScoreMenu(); break;
    case ItemOptions: OptionsScreen(); break;
    case ItemQuit: return false;
    default: break;
  }
  return true;
}

void ShowTopic(const char* first, const char* second, const char* third) {
  for (const char* page : {first, second, third}) {
    ShowAnsiFile(page);
    DoorWaitKey();
  }
  // The pages have replaced the instructions menu, whose loop only moves the cursor, so its screen
  // is put back here.
  ShowAnsiFile("QW8.Ans");
}

void ShowTopic(int topic) {
  switch (topic) {
    case 1: ShowTopic("QW9.Ans", "QW10.Ans", "QW11.Ans"); break;
    case 2: ShowTopic("QW12.Ans", "QW13.Ans", "QW14.Ans"); break;
    case 3: ShowTopic("QW15.Ans", "QW16.Ans", "QW17.Ans"); break;
    default: break;
  }
}

}  // namespace

void MainMenu() {
  ShowAnsiFile("QW2.Ans");
  RemoteClock = true;
  int item = ItemPlay;
  bool running = true;
  while (running) {
    DoorGotoXY(24, 9 + item);
    switch (MenuReadKey()) {
      case '2': if (item < ItemQuit) ++item; break;
      case '8': if (item > ItemPlay) --item; break;
      case kKeyEnter: running = RunMainItem(item); break;
      // Hot keys run their item without moving the selection.
      case 'P': running = RunMainItem(ItemPlay); break;
      case 'I': running = RunMainItem(ItemInstructions); break;
      case 'C': running = RunMainItem(ItemChooseLevel); break;
      case 'H': running = RunMainItem(ItemScores); break;
      case 'O': running = RunMainItem(ItemOptions); break;
      case 'Q': running = RunMainItem(ItemQuit); break;
      default: break;
    }
  }
  SaveUser();
  RemoteClock = false;
}

void InstructionMenu() {
  // Items 1 and 2 stand in the left column, 3 and 4 in the right one.
  static constexpr int kColumn[] = {0, 15, 15, 50, 50};
  // Index 0 is filler because items count from 1: item 3 sits at column 50, row 7.
  static constexpr int kRow[] = {0, 7, 15, 7, 15};
  ShowAnsiFile("QW8.ANS");
  int item = 1;
  for (bool done = false; !done;) {
    DoorGotoXY(kColumn[item], kRow[item]);
    switch (MenuReadKey()) {
      case '2': item = item == 4 ? 1 : item + 1; break;
      case '8': item = item == 1 ? 4 : item - 1; break;
      case '4':
      // Both keys change the column and keep the row: 1 and 3 trade places, as do 2 and 4.
      case '6': item = item > 2 ? item - 2 : item + 2; break;
      case kKeyEnter:
        if (item == 4) done = true;
        else ShowTopic(item);
        break;
      case 'A': ShowTopic(1); break;
      case 'M': ShowTopic(2); break;
      case 'S': ShowTopic(3); break;
      case 'E':
      case 'Q':
      case kKeyEscape: done = true; break;
      default: break;
    }
  }
  ReturnToMainMenu();
}

void ScoreMenu() {
  RemoteClock = false;
  ShowAnsiFile("QW6.ANS");
  int item = 1;
  for (bool done = false; !done;) {
    DoorGotoXY(30, 13 + item);
    switch (MenuReadKey()) {
      case '2': if (item < 3) ++item; break;
      case '8': if (item > 1) --item; break;
      case kKeyEnter:
        // Both score screens end by showing QW6.Ans again, so the loop needs no redraw.
        if (item == 1) ShowTopTen();
        else if (item == 2) ShowPersonalStats();
        else done = true;
        break;
      case 'S': ShowTopTen(); break;
      case 'Y': ShowPersonalStats(); break;
      case 'E':
      case 'Q':
      case kKeyEscape: done = true; break;
      default: break;
    }
  }
  ReturnToMainMenu();
  // MainMenu sets this only before its loop, so it must be restored here.
  RemoteClock = true;
}
