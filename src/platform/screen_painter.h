// The bytes that bring a terminal from the text screen it shows to a new
// one: only the cells that changed, with as few cursor moves and attribute
// changes as the terminal's own strings allow, gathered into one string so
// the console hands the terminal a whole update in one write.
//
// The painter knows nothing of terminfo: the console gives it the strings
// its terminal uses (an absolute cursor move, the attribute sequence of each
// PC attribute byte, each glyph's bytes), so the painting is tested on
// plain strings.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace platform {

struct PainterStrings {
  // Moves the cursor to the 0-based `row` and `column`.
  std::function<std::string(int row, int column)> moveTo;
  // One column to the left (empty when the terminal has none).
  std::string cursorLeft;
  // Clears the whole terminal in the current attribute.
  std::string clearScreen;
  // Sets the attribute of a PC attribute byte, whatever was set before.
  std::array<std::string, 256> attribute;
  // The bytes of each code page 437 glyph, and whether the terminal moves
  // one column for them (when not, the cursor's place is taken as unknown).
  std::array<std::string, 256> glyph;
  std::array<bool, 256> singleWidth{};
  // The terminal scrolls when its bottom-right cell is written (automatic
  // margins without the VT100's deferred wrap): that cell is left alone.
  bool lastCellScrolls = false;
};

class ScreenPainter {
 public:
  ScreenPainter(PainterStrings strings, int height, int width);

  // The terminal's size changed, or its contents are not known any more:
  // the next paint clears it and draws every cell.
  void Resize(int height, int width);
  void Invalidate();

  // Appends to `out` what shows `screen` and puts the cursor on its place.
  void Paint(const TextScreen& screen, std::string& out);

 private:
  void PaintRow(const TextScreen& screen, int row, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  bool SkipAlong(int row, int column, std::string& out);
  void Put(int row, int column, const TextScreen::Cell& cell, std::string& out);

  PainterStrings strings_;
  int terminalRows_ = 0;
  int terminalColumns_ = 0;
  int rows_ = 0;  // what the terminal shows of the screen
  int columns_ = 0;
  bool known_ = false;  // shown_ is what the terminal shows
  std::array<std::array<TextScreen::Cell, TextScreen::kColumns>, TextScreen::kRows> shown_{};
  // The cursor's 0-based place; -1 when not known (after a wide glyph or
  // a write in the last column, whose wrap terminals handle differently).
  int cursorRow_ = -1;
  int cursorColumn_ = -1;
  int attribute_ = -1;  // the attribute set now; -1 when not known
};

}  // namespace platform
