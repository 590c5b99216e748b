// walk_trace: for the author of a walkthrough, where the figure rests after
// each command of maps/levelN.walk, critters left out, and which pauses are
// too short for their command.
//
//   walk_trace LEVEL
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "shipped_levels.h"
#include "testing/walk_file.h"

// Replays a level's walk file on one run and prints a line per command with the position, state
// and time it left behind. The run is never reset between steps, so each result depends on all the
// commands before it. Bad usage returns 2; an unknown level or a walk file with problems returns 1
// before anything is played.
int main(int argc, char** argv) {
  const int16_t level = static_cast<int16_t>(argc == 2 ? std::atoi(argv[1]) : 0);
  if (level <= 0) {
    std::cerr << "usage: walk_trace LEVEL\n";
    return 2;
  }
  ShippedLevels shipped;
  if (!shipped.Loaded() || level > LevelCount) {
    std::cerr << "walk_trace: no level " << level << " in the shipped levels file\n";
    return 1;
  }
  std::vector<std::string> problems;
  const std::string name = "level" + std::to_string(level) + ".walk";
  const std::vector<WalkStep> steps =
      ReadWalkFile(std::filesystem::path(QUABBLER_SOURCE_DIR) / "maps" / name, problems);
  for (const std::string& problem : problems) std::cerr << "walk_trace: " << problem << "\n";
  if (!problems.empty()) return 1;

  const level_search::ElapsedMs clock = shipped.Clock();
  LevelRun& run = shipped.Run();
  level_search::StartLevelForSearch(run, level_search::LevelOfTable(level));
  uint64_t ms = 0;
  level_search::RunCommand(run, clock, 0, ms);
  int number = 0;
  for (const WalkStep& step : steps) {
    // Counted before the skip below, so a step without a key still uses up a number: if step 2 has
    // key 0, the output goes from 1 to 3.
    ++number;
    if (step.key == 0) continue;
    const level_search::Outcome outcome = level_search::RunCommand(run, clock, step.key, ms);
    std::cout << number << " " << level_search::KeyName(step.key) << " -> (" << run.FigureColumn << ", "
              << run.FigureRow << ") ladder " << run.OnLadder << " health " << run.Health << " ammo " << run.Ammo
              << " took " << ms << " ms" << (ms + 200 > step.pauseMs ? "  PAUSE TOO SHORT" : "") << " \""
              << run.Map.MapTitle() << "\"" << (outcome == level_search::Outcome::Goal ? " GOAL" : "")
              << (outcome == level_search::Outcome::Restless ? " RESTLESS" : "") << "\n";
  }
  return 0;
}
