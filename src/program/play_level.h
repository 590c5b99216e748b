// One attempt at one level: from loading its first map to the caller's
// return to the main menu, with the death or completion box between.
#pragma once

#include <cstdint>

class DeadEndWatch;

// Plays level `level` (1..LevelCount) of the level table in the run the
// play was handed (the session's): a new run value of that level, with the
// caller's settings and kill counts, takes its place. `deadEnds` is the
// dead-end watch kept beside the run (the session's). The main menu
// reaches it through PlayLevelHook.
void PlayLevel(int16_t level, DeadEndWatch& deadEnds);

// The two halves of PlayLevel. StartLevel makes the level's run and loads
// its first map; RunStartedLevel draws the play screen, plays until
// the figure dies, the goal is reached or the caller quits, saves the
// caller's record (and books a completed level), then shows the outcome.
void StartLevel(int16_t level, DeadEndWatch& deadEnds);
void RunStartedLevel(DeadEndWatch& deadEnds);

// The two outcome boxes at column 25, rows 9 to 14.
void DrawDeathBox();
void DrawCompletionBox();
// The line under the completion box when the top ten could not be updated.
void DrawNotPostedLine();
