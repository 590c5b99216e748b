// level_survey: prints the surveys of the shipped levels (route, ammunition,
// critters, prizes, dead ends), from the map search.
//
//   level_survey [LEVEL] [--maps]
//
// LEVEL limits it to one level; --maps adds the maps with the route and the
// sweeps marked.
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "search/level_survey.h"
#include "shipped_levels.h"

int main(int argc, char** argv) {
  int only = 0;
  bool maps = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--maps") == 0)
      maps = true;
    else if ((only = std::atoi(argv[i])) <= 0) {
      std::cerr << "usage: level_survey [LEVEL] [--maps]\n";
      return 2;
    }
  }
  ShippedLevels shipped;
  if (!shipped.Loaded()) {
    std::cerr << "level_survey: the shipped levels file cannot be read\n";
    return 1;
  }
  LevelRun& run = shipped.Run();
  for (int16_t level = 1; level <= LevelCount; ++level) {
    if (only > 0 && only != level) continue;
    const level_search::LevelReport report = level_search::SurveyLevel(run, shipped.Clock(), level_search::LevelOfTable(level));
    std::cout << level_search::ReportText(run, report);
    if (maps) std::cout << level_search::RouteMaps(run, report);
  }
  return 0;
}
