/*
 * Gives the menus their key read and their way back to the main screen.
 */
#include "shell/menu.h"

#include "door/ansi_file.h"
#include "door/input.h"
#include "door/output.h"
#include "util/text.h"

uint8_t MenuReadKey() {
  DoorSpinWait();
  uint8_t key = DoorReadKey();
  if (key == 0) {
    // Left unread, the second code would pass for a key of its own: 80 would be taken as 'P'.
    DoorReadKey();
    return 0;
  }
  if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
  return key;
}

void ReturnToMainMenu() {
  DoorWrite("\x1b[0m\x1b[2J");
  ShowAnsiFile("QW2.Ans");
}

void TellLevelNotAvailable(int level) {
  DoorWriteAt(1, 23, "\x1b[0;33;1;40mLevel " + DecimalText(level) + " is not available. Press Any Key...");
  DoorWaitKey();
  ReturnToMainMenu();
}
