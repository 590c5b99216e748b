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
};
extern DropInfoRecord DropInfo;

void ClearDropInfo();
bool ReadDoorSys(const std::string& path);
bool ReadDorInfo(const std::string& path);
bool ReadChainTxt(const std::string& path);
