// The local ANSI terminal emulator: interprets the door's output on the
// local screen.
#pragma once

#include <cstdint>
#include <string>

struct AnsiState {
  std::string buffer;  // AnsiBuffer: the pending sequence from its ESC on
  uint8_t fore = 7;    // AnsiFore
  uint8_t back = 0;    // AnsiBack
  bool bold = false;   // AnsiBold
  bool blink = false;  // AnsiBlink
  int savedX = 1;      // AnsiSavedX
  int savedY = 1;      // AnsiSavedY
};
extern AnsiState Ansi;

void AnsiPutChar(uint8_t ch);
void AnsiExecute();
void AnsiSetFore(uint8_t colour);
void AnsiSetBack(uint8_t colour);
void ResetAnsiState();
