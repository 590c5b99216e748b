// `check`: every file the door reads and writes in its directory, each
// problem named with the file, the line or record where it sits, and a fix.
#pragma once

#include <string>
#include <vector>

#include "sysop/text_out.h"

namespace sysop {

struct Problem {
  std::string file;
  int line = 0;  // a line of a text file or a record or place number; 0 for the whole file
  std::string what;
  std::string fix;
};

struct CheckReport {
  std::vector<std::string> checked;  // "Quabbler.Usr: 12 callers", one per file or group of files
  std::vector<Problem> problems;
};

// Checks the current directory as a door directory.
CheckReport CheckDoorDirectory();

// Runs the check of the current directory (named `directory` in the report)
// and reports it: kExitOk when all is well, kExitProblem otherwise.
int RunCheck(Output& output, const std::string& directory);

// True, and the problem reported, when `name` is there but is no regular
// file (a directory, a FIFO): the door neither reads nor replaces it.
bool ReportedNotRegular(CheckReport& report, const std::string& name);

// The parts of the check, one per kind of file.
void CheckDirectoryWritable(CheckReport& report);
void CheckUserBase(CheckReport& report);
void CheckTopTen(CheckReport& report);
void CheckLevelsFile(CheckReport& report);
void CheckScreenFiles(CheckReport& report);
// check_host.cpp: only when the door directory has them.
void CheckBoardsIni(CheckReport& report);
void CheckCallerKeys(CheckReport& report);

}  // namespace sysop
