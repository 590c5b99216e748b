/*
 * Holds the maps that sysops make to account in two passes that share one `SysopMapTable` and one
 * report. `CheckSysopLevelMap` tries to add a level's map to the table and turns what it breaks
 * into problems. `SurveySysopLevels` then goes through the levels file again and searches the
 * levels whose map got into the table, with `ReportSurvey` putting the findings into words. The
 * first pass has to be over before the second starts, since a map not yet in the table is passed
 * over without a word.
 */
#include "sysop/check_maps.h"

#include "game/level_run.h"
#include "game/play_output.h"
#include "maps/sysop_maps.h"
#include "search/level_survey.h"
#include "shell/levels.h"

namespace sysop {

namespace {

const char* const kMapRules = "mend the map: its format and rules are in maps/README.md, and quabbler-sysop(8) "
                              "under LEVELS THAT A SYSOP MAKES";

std::string PrizeName(uint8_t code) {
  switch (code) {
    case CellHealth: return "the health pack";
    case CellAmmo: return "the ammunition pack";
    case CellBonus: return "the bonus";
    default: return "the prize";
  }
}

std::string At(int column, int row) { return "(" + std::to_string(column) + ", " + std::to_string(row) + ")"; }

void ReportSurvey(CheckReport& report, const level_search::LevelReport& survey, const std::string& map) {
  const std::string level = "level " + std::to_string(survey.level) + " (" + map + ")";
  // `exhausted` tells two failures apart: the search ran out of places to try, which proves that
  // there is no way, or it stopped early, which proves nothing, so the text then gives the number
  // of places tried.
  if (!survey.finishable) {
    report.problems.push_back(
        {map, 0,
         level + (survey.exhausted ? ": the goal cannot be reached from the start"
                                   : ": the search stopped after " + std::to_string(survey.states) +
                                         " resting places without reaching the goal"),
         "open a way from the start to the goal: the door plays the level, but no caller can win it"});
  }
  int unreachable = 0;
  for (const level_search::PrizeFinding& prize : survey.prizes) {
    if (prize.reachable) continue;
    ++unreachable;
    report.problems.push_back({map, 0, level + ": " + PrizeName(prize.code) + " at " + At(prize.column, prize.row) +
                                           " cannot be reached",
                               "move it where the figure can get, or take it out"});
  }
  if (survey.finishable) {
    // Adding 999 before the division rounds up to whole seconds: 12001 ms gives 13 and 12000 ms
    // gives 12.
    report.checked.push_back(level + ": the goal can be reached, " + std::to_string(survey.routeCommands) +
                             " commands and about " + std::to_string((survey.routeMs + 999) / 1000) +
                             " s on the shortest route; " +
                             (unreachable == 0 ? std::string("every prize can be reached")
                                               : std::to_string(unreachable) + " prize(s) cannot be reached"));
  }
}

}  // namespace

void CheckSysopLevelMap(CheckReport& report, int line, int number, const std::string& mapName,
                        SysopMapTable& sysopMaps) {
  // A map that broke a rule is not in the table, so a second level that names it is tried and
  // reported again under its own number.
  if (sysopMaps.Image(mapName) != nullptr) return;  // a second level on the same map
  const std::vector<map_format::Diagnostic> problems = sysopMaps.Add(mapName);
  for (const map_format::Diagnostic& problem : problems) {
    // The advice hangs on the exact wording of the diagnostic: if that message is reworded where
    // it is made, an absent file gets the advice about map rules instead.
    report.problems.push_back({problem.file, problem.line,
                               "level " + std::to_string(number) + " (" + kLevelsFileName + " line " +
                                   std::to_string(line) + "): " + problem.message + "; the door skips the level",
                               problem.message == "no such file in the door directory"
                                   ? "put the map file in the door directory, or take the level out of " +
                                         std::string(kLevelsFileName)
                                   : kMapRules});
  }
}

void SurveySysopLevels(CheckReport& report, const std::vector<LevelsFileLine>& lines, const SysopMapTable& sysopMaps) {
  if (sysopMaps.Count() == 0) return;
  // The search plays the game's own steps on the silent output: nothing is
  // drawn anywhere and the pauses are only counted, with nobody on the line.
  SilentPlayOutput silent;
  KillCounts noKills{};
  // One run serves all the levels. It starts with an empty entry as level 1, and `SurveyLevel` is
  // handed the real level each time.
  LevelRun run(1, LevelEntry{}, RunSettings{false, false}, noKills, silent, sysopMaps);
  const level_search::ElapsedMs clock = [&silent] { return silent.ElapsedMs(); };

  // Each level as the door reads it, handed to the survey (the door's own
  // level table is left alone).
  for (std::size_t i = 0; i < lines.size() && i < kMaxLevels; ++i) {
    // The number comes from the position in `lines`, not from the line number in the file:
    // `lines[2]` is level 3.
    const auto number = static_cast<int16_t>(i + 1);
    const level_search::LevelToSearch level{number, ParseLevelLine(lines[i].text, number)};
    const std::string& map = level.entry.MapName;
    if (!IsSysopMapName(map) || sysopMaps.Image(map) == nullptr) continue;
    ReportSurvey(report, level_search::SurveyLevel(run, clock, level), map);
  }
}

}  // namespace sysop
