// The local ANSI terminal emulator: interprets the door's output on the
// local screen.
//
// A state machine fed one byte at a time. Idle (buffer empty): bytes are
// drawn with ScreenWrite. Collecting (buffer holds ESC and what followed):
// bytes of 0-9 ; = [ are collected, any other byte completes the sequence,
// which AnsiExecute carries out (or swallows) and empties. A sequence longer
// than kAnsiSequenceLimit is dropped unseen. No input can move the cursor out
// of the window or write outside the grid.
#pragma once

#include <cstdint>
#include <string>

constexpr std::size_t kAnsiSequenceLimit = 250;  // longest sequence collected
constexpr int kAnsiMaxParameters = 7;
constexpr int kAnsiMaxParseErrors = 10;

struct AnsiState {
  std::string buffer;  // AnsiBuffer: the pending sequence from its ESC on
  uint8_t fore = 7;    // AnsiFore (PC colour number)
  uint8_t back = 0;    // AnsiBack (PC colour number)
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
