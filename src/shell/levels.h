// The levels file "Quabbler.Lvs" and the level table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct LevelEntry {
  std::string Title;    // at most 64 characters
  std::string MapName;  // at most 12 characters
  int16_t RequiredProgress = 0;
  int16_t AwardedProgress = 0;
};

constexpr int kMaxLevels = 256;
// Slots 1..256; slot 0 is unused so that level numbers index it directly.
extern std::array<LevelEntry, kMaxLevels + 1> LevelTable;
extern int16_t LevelCount;

void LoadLevels();
int16_t ParseLevelNumber(const std::string& text);

void ResetLevelState();
