#include "platform/screen_painter.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace platform {
namespace {

// Strings that show what the painter asked for: <row,column> for a cursor
// address, <L> one column left, <CLR> the clear, <aXX> an attribute.
PainterStrings Readable() {
  PainterStrings strings;
  strings.moveTo = [](int row, int column) { return "<" + std::to_string(row) + "," + std::to_string(column) + ">"; };
  strings.cursorLeft = "<L>";
  strings.clearScreen = "<CLR>";
  for (int i = 0; i < 256; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "<a%02X>", i);
    strings.attribute[i] = name;
    strings.glyph[i] = std::string(1, static_cast<char>(i));
    strings.singleWidth[i] = true;
  }
  strings.glyph[0xB3] = "\u2502";  // three bytes, one column
  strings.glyph[0x01] = "W";
  strings.singleWidth[0x01] = false;  // a terminal that shows it two columns wide
  return strings;
}

void Put(TextScreen& screen, int column, int row, const std::string& text, uint8_t attr) {
  for (char ch : text) screen.At(column++, row) = {static_cast<uint8_t>(ch), attr};
}

struct PainterTest : ::testing::Test {
  TextScreen screen;
  std::string Paint(ScreenPainter& painter) {
    std::string out;
    painter.Paint(screen, out);
    return out;
  }
};

TEST_F(PainterTest, FirstPaintClearsAndDrawsEveryCellItShows) {
  ScreenPainter painter(Readable(), 2, 4);  // a terminal smaller than the screen
  Put(screen, 1, 1, "A", 0x07);
  Put(screen, 6, 1, "hidden", 0x07);
  screen.cursorColumn = 2;
  EXPECT_EQ(Paint(painter), "<a07><CLR><0,0>A   <1,0>    <0,1>");
  EXPECT_EQ(Paint(painter), "");  // nothing changed, the cursor stays
}

TEST_F(PainterTest, SpinnerFrameIsOneCellAndOneStepBack) {
  ScreenPainter painter(Readable(), 25, 80);
  Put(screen, 24, 10, "/", 0x70);
  screen.cursorColumn = 24;
  screen.cursorRow = 10;
  Paint(painter);
  Put(screen, 24, 10, "-", 0x70);
  EXPECT_EQ(Paint(painter), "<a70>-<L>");
  Put(screen, 24, 10, "\\", 0x70);
  EXPECT_EQ(Paint(painter), "\\<L>");
}

TEST_F(PainterTest, ShortRunsBetweenChangesAreWrittenAgain) {
  ScreenPainter painter(Readable(), 25, 80);
  Put(screen, 70, 23, "00:29:54", 0x1F);
  Paint(painter);
  Put(screen, 70, 23, "00:28:53", 0x1F);
  EXPECT_EQ(Paint(painter), "<22,73><a1F>8:53<0,0>");
  // Not through a cell of another attribute, nor past a few cells.
  Put(screen, 75, 23, "5", 0x4E);
  Put(screen, 73, 23, "7", 0x1F);
  Put(screen, 77, 23, "2", 0x1F);
  Put(screen, 10, 1, "X", 0x1F);
  Put(screen, 15, 1, "Y", 0x1F);
  EXPECT_EQ(Paint(painter), "<0,9>X<0,14>Y<22,72>78<a4E>5<22,76><a1F>2<0,0>");
}

TEST_F(PainterTest, CursorPlaceIsForgottenWhereTerminalsDiffer) {
  ScreenPainter painter(Readable(), 25, 80);
  Paint(painter);
  Put(screen, 1, 2, "\x01" "b", 0x07);  // after a glyph of two columns
  Put(screen, 80, 3, "c", 0x07);         // and in the last column
  Put(screen, 1, 4, "d", 0x07);
  EXPECT_EQ(Paint(painter), "<1,0>W<1,1>b<2,79>c<3,0>d<0,0>");
  Put(screen, 1, 2, "\xB3", 0x07);
  EXPECT_EQ(Paint(painter), "<1,0>\u2502<0,0>");
}

TEST_F(PainterTest, BottomRightCellIsLeftAloneWhenWritingItScrolls) {
  PainterStrings strings = Readable();
  strings.lastCellScrolls = true;
  ScreenPainter painter(strings, 25, 80);
  Paint(painter);
  Put(screen, 79, 25, "yz", 0x07);
  EXPECT_EQ(Paint(painter), "<24,78>y<0,0>");
  ScreenPainter wider(strings, 30, 100);  // the screen's corner is not the terminal's
  Paint(wider);
  Put(screen, 79, 25, "pq", 0x07);
  EXPECT_EQ(Paint(wider), "<24,78>pq<0,0>");
}

TEST_F(PainterTest, ResizeOrInvalidateRedrawsEverything) {
  ScreenPainter painter(Readable(), 1, 3);
  Put(screen, 1, 1, "abc", 0x1E);
  Paint(painter);
  painter.Resize(1, 2);
  EXPECT_EQ(Paint(painter), "<a07><CLR><0,0><a1E>ab<0,0>");
  painter.Invalidate();
  EXPECT_EQ(Paint(painter), "<a07><CLR><0,0><a1E>ab<0,0>");
}

}  // namespace
}  // namespace platform
