// The figure's pictures. Each is written at the head's screen place; a line
// feed moves the cursor one row down in the same column and each backspace
// one column left, so a picture covers the 3 x 3 cells around and under the
// head. Cells a picture does not write keep what the screen showed.
#pragma once

#include <string>

// Head "O"; body "/", "\xB3", "\\"; legs "/", blank, "\\".
inline const std::string PictureStanding = "O\n\b\b/\xB3\\\n\b\b\b/ \\";
// Clears the head cell and the two rows under it; the cells beside the head
// (which only the climbing pictures use) are left alone.
inline const std::string PictureBlank = " \n\b\b   \n\b\b\b   ";
inline const std::string PictureWalkA = "O\n\b\xB3\\\n\b\b\b/|";
inline const std::string PictureWalkB = "O\n\b\b/\xB3\n\b|\\";
inline const std::string PictureClimbA = "O/\n\b\b\b/\xB3\n\b|\\";
inline const std::string PictureClimbB = "\b\\O\n\b\xB3\\\n\b\b\b/|";
inline const std::string PictureJumpRight = "O\n\b\b/\xB3\\\n\b\b\b.\\";
inline const std::string PictureJumpLeft = "O\n\b\b/\xB3\\\n\b\b/.";
inline const std::string PictureShootLeft = "O\n\b\b\xCD>\n\b\b/|";
inline const std::string PictureShootRight = "O\n\b<\xCD\n\b\b|\\";
