/*
 * Hands the requests of play on to the door and the platform, keeping no state of its own beyond
 * the door's globals.
 */
#include "game/play_output.h"

#include "comm/serial.h"
#include "door/input.h"
#include "door/output.h"
#include "door/status_line.h"
#include "platform/platform.h"

void DoorPlayOutput::Write(const std::string& text) { DoorWrite(text); }
void DoorPlayOutput::GotoXY(int column, int row) { DoorGotoXY(column, row); }
void DoorPlayOutput::Pause(uint32_t ms) { platform::Sys().Pause(ms); }
void DoorPlayOutput::ShowRemoteClock(bool shown) { RemoteClock = shown; }
void DoorPlayOutput::WatchLine() { DoorCheckCarrier(); }
bool DoorPlayOutput::KeyWaiting() { return DoorKeyPressed(); }
bool DoorPlayOutput::DrainLine() {
  // Port 0 means there is no line, so nothing is flushed.
  if (ComPort == 0) return false;
  ComFlushOutput();
  return true;
}
