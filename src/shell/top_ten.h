// The top-ten table "TopTen.Scr" and the bookkeeping of a completed level.
#pragma once

#include <cstdint>
#include <string>

struct TopTenEntry {
  std::string Name;  // at most 64 characters
  int32_t Score = 0;
};

// Called by the level run once a level is completed, with the run's score
// (CurrentLevel is the level just completed).
void CompleteLevel(int16_t levelScore);
void UpdateTopTen();
void ShowTopTen();
void ShowPersonalStats();
