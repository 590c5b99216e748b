// The options screen: the caller's three options (FirstOption,
// ShowMessages, LinePacing) as marks in column 17 or 28 of rows 8, 12 and
// 16. The toggles change a working copy of the record; only Accept puts it
// back and saves it.
#pragma once

void OptionsScreen();
