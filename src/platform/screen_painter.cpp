#include "platform/screen_painter.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// A run of unchanged cells this short is cheaper written again than
// jumped over with a cursor address.
constexpr int kLongestRewrite = 3;

static_assert(sizeof(TextScreen::Cell) == 2, "cells are compared as bytes");

}  // namespace

ScreenPainter::ScreenPainter(PainterStrings strings, int height, int width) : strings_(std::move(strings)) {
  Resize(height, width);
}

void ScreenPainter::Resize(int height, int width) {
  terminalRows_ = std::max(height, 0);
  terminalColumns_ = std::max(width, 0);
  rows_ = std::min(terminalRows_, TextScreen::kRows);
  columns_ = std::min(terminalColumns_, TextScreen::kColumns);
  Invalidate();
}

void ScreenPainter::Invalidate() {
  known_ = false;
  cursorRow_ = cursorColumn_ = -1;
  attribute_ = -1;
}

void ScreenPainter::Paint(const TextScreen& screen, std::string& out) {
  if (rows_ == 0 || columns_ == 0) return;
  if (!known_) {
    // Cleared in grey on black, so whatever of the terminal lies outside
    // the screen is blank; every cell is drawn all the same, since a
    // terminal may clear in a colour of its own.
    out += strings_.attribute[0x07];
    attribute_ = 0x07;
    out += strings_.clearScreen;
    cursorRow_ = cursorColumn_ = -1;
  }
  for (int row = 0; row < rows_; ++row) {
    // Most updates change a cell or two: whole rows are compared as bytes.
    if (known_ && std::memcmp(shown_[row].data(), screen.cells[row].data(), columns_ * sizeof(TextScreen::Cell)) == 0) {
      continue;
    }
    PaintRow(screen, row, out);
  }
  known_ = true;
  MoveTo(std::clamp(screen.cursorRow, 1, rows_) - 1, std::clamp(screen.cursorColumn, 1, columns_) - 1, out);
}

void ScreenPainter::PaintRow(const TextScreen& screen, int row, std::string& out) {
  for (int column = 0; column < columns_; ++column) {
    const TextScreen::Cell& cell = screen.cells[row][column];
    if (known_ && cell == shown_[row][column]) continue;
    shown_[row][column] = cell;
    const bool corner = row == terminalRows_ - 1 && column == terminalColumns_ - 1;
    if (corner && strings_.lastCellScrolls) continue;
    Put(row, column, cell, out);
  }
}

void ScreenPainter::Put(int row, int column, const TextScreen::Cell& cell, std::string& out) {
  MoveTo(row, column, out);
  if (attribute_ != cell.attr) {
    out += strings_.attribute[cell.attr];
    attribute_ = cell.attr;
  }
  out += strings_.glyph[cell.ch];
  if (strings_.singleWidth[cell.ch] && column + 1 < terminalColumns_) {
    cursorColumn_ = column + 1;
  } else {
    cursorRow_ = cursorColumn_ = -1;
  }
}

void ScreenPainter::MoveTo(int row, int column, std::string& out) {
  if (cursorRow_ == row && cursorColumn_ == column) return;
  if (cursorRow_ == row && cursorColumn_ == column + 1 && !strings_.cursorLeft.empty()) {
    out += strings_.cursorLeft;
    cursorColumn_ = column;
    return;
  }
  if (SkipAlong(row, column, out)) return;
  out += strings_.moveTo(row, column);
  cursorRow_ = row;
  cursorColumn_ = column;
}

// Moves right along the row by writing again the few cells in between,
// when they are shown in the attribute set now, one byte each.
bool ScreenPainter::SkipAlong(int row, int column, std::string& out) {
  if (!known_ || cursorRow_ != row || cursorColumn_ < 0 || column <= cursorColumn_ ||
      column - cursorColumn_ > kLongestRewrite) {
    return false;
  }
  for (int between = cursorColumn_; between < column; ++between) {
    const TextScreen::Cell& cell = shown_[row][between];
    if (cell.attr != attribute_ || strings_.glyph[cell.ch].size() != 1 || !strings_.singleWidth[cell.ch]) {
      return false;
    }
  }
  for (int between = cursorColumn_; between < column; ++between) out += strings_.glyph[shown_[row][between].ch];
  cursorColumn_ = column;
  return true;
}

}  // namespace platform
