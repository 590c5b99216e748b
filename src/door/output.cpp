#include "door/output.h"

#include "comm/ansi_emulator.h"
#include "comm/local_screen.h"
#include "comm/serial.h"

namespace {
constexpr uint8_t kBel = 7;
}  // namespace

void DoorPutChar(uint8_t ch) {
  // The operator's machine stays silent: a bell is for the caller alone.
  if (ch != kBel) AnsiPutChar(ch);
  if (ComPort != 0) ComSendChar(ch);
}

void DoorWrite(const std::string& text) {
  for (const char c : text) DoorPutChar(static_cast<uint8_t>(c));
}

void DoorGotoXY(int column, int row) {
  DoorWrite("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void DoorWriteAt(int column, int row, const std::string& text) {
  DoorGotoXY(column, row);
  DoorWrite(text);
}

void DoorClearScreen() {
  // The whole screen first, so that the clear takes the status line too.
  ScreenSetWindow(1, 1, 80, 25);
  DoorWrite("\x1b[0;1m\x1b[2J");
}
