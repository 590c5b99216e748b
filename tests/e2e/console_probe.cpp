// A small program for the local console's end-to-end test: it installs the
// real platform, draws a picture through the local ANSI emulator, every code
// page 437 byte straight into the screen, and then shows each key it reads,
// until "q" (exit code 0), "x" (exit code 2, as a fatal error ends) or "!"
// (abort, as a crash ends).
//
// Layout: rows 1-4 a box and coloured samples, rows 6-13 the 256 glyphs
// (32 a row, from column 1, attribute 1Fh), row 15 a prompt, and from
// row 16 on one line per key read: "key <n> <char> <scan>" in hex.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "comm/ansi_emulator.h"
#include "comm/local_screen.h"
#include "platform/posix_platform.h"

namespace {

void Emulate(const std::string& text) {
  for (const char c : text) AnsiPutChar(static_cast<uint8_t>(c));
}

std::string Esc(const std::string& rest) { return "\x1B[" + rest; }

void DrawPicture() {
  Emulate(Esc("0m") + Esc("2J"));
  // A box in bright yellow on blue.
  Emulate(Esc("1;1H") + Esc("1;33;44m") + "\xDA" + std::string(10, '\xC4') + "\xBF");
  Emulate(Esc("2;1H") + "\xB3" + Esc("0;1;37;44m") + " Quabbler " + Esc("1;33m") + "\xB3");
  Emulate(Esc("3;1H") + "\xC0" + std::string(10, '\xC4') + "\xD9");
  // Samples: red block, blinking green, black on grey, and a bright swap.
  Emulate(Esc("0m") + Esc("1;20H") + Esc("31m") + "\xFE\xFE\xFE");
  Emulate(Esc("2;20H") + Esc("5;32m") + "Blink");
  Emulate(Esc("0m") + Esc("3;20H") + Esc("30;47m") + "Status");
  Emulate(Esc("0m") + Esc("4;20H") + Esc("1;34;43m") + Esc("7m") + "Swap");
  Emulate(Esc("0m"));
}

void DrawAllGlyphs(platform::TextScreen& screen) {
  for (int ch = 0; ch < 256; ++ch) screen.At(1 + ch % 32, 6 + ch / 32) = {static_cast<uint8_t>(ch), 0x1F};
  screen.Touch();
}

std::string Hex(int value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", value & 0xFF);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  platform::PosixPlatform sys(argc, argv);
  ScreenInit();
  ResetAnsiState();
  sys.SetBreakHandler([] { ScreenWrite("^C\r\n"); });
  DrawPicture();
  DrawAllGlyphs(sys.Screen());
  Emulate(Esc("15;1H") + "Press keys, q to quit:");
  ScreenSetWindow(1, 16, 80, 25);
  for (int n = 1;; ++n) {
    const platform::KeyStroke key = sys.ReadKey();
    Emulate("key " + std::to_string(n) + " " + Hex(key.ch) + " " + Hex(key.scan) + "\r\n");
    if (key.ch == 'q') sys.Exit(0);
    if (key.ch == 'x') sys.Exit(2);
    if (key.ch == '!') std::abort();
  }
}
