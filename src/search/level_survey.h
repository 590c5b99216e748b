// What a level asks of a caller, found by searching it with the game's own
// movement code (level_search.h): the shortest route to the goal and the
// ammunition it needs, the prizes a caller can reach, the critters whose
// walk crosses the route or guards a prize, and the dead ends, the resting
// states from which the goal can no longer be reached (shots spent before a
// bar that has to be shot, a crumbled floor that was the only way).
//
// The dead ends need every state told apart by what can change the way on
// (the ammunition left, the thin walls, thin floors and ammunition packs
// still there), so the survey explores every state the search can reach,
// not only until the goal.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "search/level_search.h"

class LevelRun;

namespace level_search {

// A critter of one of the level's maps and the cells its walk sweeps, on
// the map as stored (bars not yet shot away, other critters left out).
struct CritterFinding {
  int position = 0;  // store position of its map
  int slot = 0;
  int kind = 0;
  int left = 0, right = 0, top = 0, bottom = 0;
  bool meetsRoute = false;  // the figure's body on the route crosses the sweep
  int prizesGuarded = 0;    // prizes the figure must take inside or beside it
};

// A health pack, an ammunition pack or a bonus.
struct PrizeFinding {
  int position = 0;
  int column = 0, row = 0;
  uint8_t code = 0;
  bool reachable = false;  // some way from the start takes it
  bool onRoute = false;    // the shortest route takes it
};

// A resting state the goal cannot be reached from.
struct DeadEnd {
  int position = 0;
  int column = 0, row = 0;
  int ammo = 0;
};

struct LevelReport {
  int16_t level = 0;
  std::string title;  // the level's, from its entry
  bool finishable = false;
  std::size_t routeCommands = 0;  // commands of the shortest route
  uint64_t routeMs = 0;           // the time they take, from rest to rest
  int ammoNeeded = 0;             // shots the shortest route fires
  int ammoOnWay = 0;              // the level's start ammunition and the packs the route takes
  std::vector<CritterFinding> critters;
  std::vector<PrizeFinding> prizes;
  std::vector<DeadEnd> deadEnds;
  // Dead ends for which the program's own test (dead_end_watch.h) still
  // finds a way, of those tried (the first ones a command enters from a
  // state that could still win, and a sample of the rest): these would go
  // unsaid.
  std::vector<DeadEnd> unannounced;
  std::size_t deadEndsTried = 0;
  std::vector<std::tuple<int, int, int>> route;  // store position, head column, head row at every step
  std::vector<std::tuple<int, int, int>> restingPlaces;  // every place the figure can rest at
  std::size_t states = 0;    // resting states explored
  bool exhausted = false;    // every state was explored (the bound was not reached)
};

// Surveys `level`, playing on `run`, which is left as the search leaves it;
// call it where the search may run (see level_search.h).
LevelReport SurveyLevel(LevelRun& run, const ElapsedMs& clock, const LevelToSearch& level,
                        std::size_t maxStates = 300000);

// The report as text, for the map's author and the sysop; the maps' titles
// come from the store and the sysop's maps of `run`.
std::string ReportText(const LevelRun& run, const LevelReport& report);

// Each map of the level as its source grid shows it, with the figure's
// body along the route ('o'), the critters' sweeps ('~') and the head of
// every other resting place ('.') drawn over the empty cells, for the map's author.
std::string RouteMaps(const LevelRun& run, const LevelReport& report);

}  // namespace level_search
