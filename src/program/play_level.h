// One attempt at one level: from loading its first map to the caller's
// return to the main menu, with the death or completion box between.
#pragma once

#include <cstdint>

#include "game/level_run.h"

class DeadEndWatch;

// Plays level `level` (1..LevelCount) of the level table in a new run of
// that level, with the caller's settings and kill counts, drawing through
// `output` and loading the sysop's maps from `sysopMaps`; the figure's
// pictures go on from `frames` and are handed back there at the end.
// `deadEnds` is the dead-end watch kept beside the runs (the session's).
// Returns the run as it ended. The main menu reaches it through the
// session, by PlayLevelHook.
LevelRun PlayLevel(int16_t level, PlayOutput& output, const SysopMapTable& sysopMaps, FigureFrames& frames,
                   DeadEndWatch& deadEnds);

// The two halves of PlayLevel, on the run they are handed. StartLevel makes
// it afresh a run of `level` (keeping its output, sysop's maps and figure
// pictures) and loads its first map; RunStartedLevel draws the play screen,
// plays until the figure dies, the goal is reached or the caller quits,
// saves the caller's record (and books a completed level), then shows the outcome.
void StartLevel(LevelRun& run, int16_t level, DeadEndWatch& deadEnds);
void RunStartedLevel(LevelRun& run, DeadEndWatch& deadEnds);

// The two outcome boxes at column 25, rows 9 to 14.
void DrawDeathBox();
void DrawCompletionBox();
// The line under the completion box when the top ten could not be updated.
void DrawNotPostedLine();
