// Readers of the drop files a board writes for the call.
#pragma once

#include <cstdint>
#include <string>

struct DropInfoRecord {
  uint8_t Port = 0;
  int32_t Baud = 0;
  uint8_t Node = 0;
  std::string UserName;
  int32_t MinutesLeft = 0;
  // The kind of line the file names for Port when the caller is not on one
  // of the board's COM ports: "stdio", or "socket:<n>" ("telnet:<n>" where
  // QUABBLER_DROP_SOCKET=telnet says the board's sockets carry telnet), the
  // forms of Platform::SetLineOverride; empty otherwise. The reader that
  // finds one has handed it to the platform for Port already.
  std::string Line;
  // The file the record was read from.
  std::string File;
};
extern DropInfoRecord DropInfo;

void ClearDropInfo();

// Why the reader that failed last failed, naming the file and, where one is
// to blame, its line ("Door.Sys file "node1/DOOR.SYS" line 19 is missing:
// the file ends before it (minutes left)"), for the log.
//
// The lines the door uses must all be there: a file cut short fails. Lines
// after the last one used may be missing. A count of minutes (or Chain.Txt's
// seconds) too large for a longint reads as the largest one.
const std::string& DropFileProblem();
bool ReadDoorSys(const std::string& path);
bool ReadDorInfo(const std::string& path);
bool ReadChainTxt(const std::string& path);

// DOOR32.SYS, the drop file of boards that hand the door a socket: line 1
// the comm type (0 local, 1 serial, 2 telnet), 2 the comm or socket handle,
// 3 the rate, 6 the caller's real name, 9 the minutes left, 11 the node.
// Every one of the eleven lines must be there. Comm type 1 takes the handle
// as the COM port number; comm type 2 is a socket line on port 1, with
// handle -1 (a local log-on on some boards) the standard streams. The
// reader fails on too few lines, a word where a number belongs, a comm type
// out of range, or a handle that is not a usable line.
bool ReadDoor32Sys(const std::string& path);
