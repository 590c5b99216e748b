// Sending an operator's ANSI screen file to both screens.
#pragma once

#include <string>

// A file that cannot be opened shows an error line in its place, and the
// log is told its name, once a run for each name (a menu redrawn many times
// would otherwise fill the log).
void ShowAnsiFile(const std::string& name);

// The names already logged as missing, forgotten (tests).
void ResetAnsiFileState();
