// The play screen: the frame line with the map's title (row 1), the map
// (rows 2 to 21), the status panel (row 22) and the message line (row 23).
// It is drawn whole only when a map is entered, on the redraw key and after
// the help pages; during play only what changes is drawn again, through the
// operations here. Positions are map positions (column 1..80, row 1..20).
#pragma once

#include <cstdint>
#include <string>

class LevelRun;

// Where the figure stands on a whole draw: at the map's start (a map
// entered) or where it is (the redraw key, after the help pages).
enum class FigurePlace { MapStart, Kept };

// Clears the screen and draws everything: frame, map, figure, panel and
// critters, the figure first placed as `place` says. Shots in flight and the
// message are not drawn.
void DrawPlayScreen(LevelRun& run, FigurePlace place);

// Draws the cells of one map row that hold `code`, jumping over the others
// with cursor-forward sequences, so that a row costs one colour change per
// code. `rowText` is the screen row in decimal; `cells` the row's 80 codes.
void DrawRowPass(LevelRun& run, uint8_t code, const std::string& rowText, const std::string& colour,
                 char character, const uint8_t* cells);

// Draws map cell (column, row) as it now is. The colour is left set.
void DrawCell(LevelRun& run, int column, int row);
// Draws the 3 x 3 map cells under the figure as they now are.
void RedrawFigureArea(LevelRun& run);

void DrawHealth(LevelRun& run);
void DrawAmmo(LevelRun& run);
void DrawScore(LevelRun& run);
// Every live critter's picture.
void DrawCritters(LevelRun& run);

// Puts `text` on row 23 so that it ends at column 74 (only when the caller
// wants messages) and takes the spot of the remote clock.
void ShowMessage(LevelRun& run, const std::string& text);
// Moves the message two columns left (or eats two characters off its front
// once it has reached column 1) and redraws row 23; with no message left,
// hands the spot back to the remote clock.
void ScrollMessage(LevelRun& run);

// The escape (with its colour) and character that draw a cell code; empty
// for the codes that are not drawn (0, 5, 6, 20 and up).
std::string CellPicture(uint8_t code);
