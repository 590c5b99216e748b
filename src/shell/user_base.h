// The user base "Quabbler.Usr": one 138-byte record per caller.
//
// Layout (little-endian):
//   0  65  Name            length byte + 64 characters
//   65  4  Progress        int32
//   69  4  CurrentLevel    int32
//   73  4  LevelsCompleted int32
//   77  4  TotalScore      int32
//   81  1  FirstOption     byte 0/1
//   82  1  ShowMessages    byte 0/1
//   83 40  KillCounts      20 x uint16
//  123 14  reserved
//  137  1  LinePacing      byte 0/1
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int kUserRecordSize = 138;
constexpr int kCritterKinds = 20;

struct UserRecordData {
  std::string Name;  // at most 64 characters
  int32_t Progress = 0;
  int32_t CurrentLevel = 1;
  int32_t LevelsCompleted = 0;
  int32_t TotalScore = 0;
  uint8_t FirstOption = 1;
  uint8_t ShowMessages = 1;
  std::array<uint16_t, kCritterKinds> KillCounts{};  // [kind - 1]
  std::array<uint8_t, 14> Reserved{};
  uint8_t LinePacing = 0;
};

// The caller's record in memory.
extern UserRecordData UserRecord;

// The record as its 138 bytes, and back.
std::array<uint8_t, kUserRecordSize> EncodeUserRecord(const UserRecordData& record);
UserRecordData DecodeUserRecord(const uint8_t* bytes);

void LogOnUser();
bool FindUser();
void AddUser();
void SaveUser();

void ResetUserState();
