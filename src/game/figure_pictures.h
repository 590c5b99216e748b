// The figure's pictures. Each is written at the head's screen place; ESC[B
// moves the cursor one row down in the same column and each backspace one
// column left, so a picture covers the 3 x 3 cells around and under the head.
// Cells a picture does not write keep what the screen showed.
//
// A row down is never a bare LF: boards that run a door on its standard
// streams or a socket turn every LF into CR LF, which would draw the body
// and legs at the screen's left edge. The figure never stands on the
// window's last row, so ESC[B (which does not scroll) moves as a line feed
// would.
#pragma once

#include <string>

// Head "O"; body "/", "\xB3", "\\"; legs "/", blank, "\\".
inline const std::string PictureStanding = "O\x1b[B\b\b/\xB3\\\x1b[B\b\b\b/ \\";
// Clears the head cell and the two rows under it; the cells beside the head
// (which only the climbing pictures use) are left alone.
inline const std::string PictureBlank = " \x1b[B\b\b   \x1b[B\b\b\b   ";
inline const std::string PictureWalkA = "O\x1b[B\b\xB3\\\x1b[B\b\b\b/|";
inline const std::string PictureWalkB = "O\x1b[B\b\b/\xB3\x1b[B\b|\\";
inline const std::string PictureClimbA = "O/\x1b[B\b\b\b/\xB3\x1b[B\b|\\";
inline const std::string PictureClimbB = "\b\\O\x1b[B\b\xB3\\\x1b[B\b\b\b/|";
inline const std::string PictureJumpRight = "O\x1b[B\b\b/\xB3\\\x1b[B\b\b\b.\\";
inline const std::string PictureJumpLeft = "O\x1b[B\b\b/\xB3\\\x1b[B\b\b/.";
inline const std::string PictureShootLeft = "O\x1b[B\b\b\xCD>\x1b[B\b\b/|";
inline const std::string PictureShootRight = "O\x1b[B\b<\xCD\x1b[B\b\b|\\";
