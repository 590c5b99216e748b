// The levels file's maps checked once, at start-up, before any caller has
// played: a built-in map must be in the store, a sysop's map file must be
// there and keep every rule (then it is read for LoadMap). A level whose map
// fails is logged (once for each change of the levels file or of what is
// wrong: shell/level_notices.h), naming the level, the map and what is
// wrong, and is marked unavailable; it keeps its number, since the callers'
// records name levels by number. A caller who picks it is told that it is
// not available, instead of a "Can't Find/Open Map!" that ends the call.
#pragma once

#include <string>
#include <vector>

class SysopMapTable;

// What is wrong with the map of level `level`, one text per problem (a
// sysop's map: "file:line: rule"); empty when the level can be played. A
// sysop's map that keeps the rules is read into `sysopMaps` on the way.
std::vector<std::string> LevelMapProblems(int level, SysopMapTable& sysopMaps);

// Checks every level's map as above, reading the sysop's maps into
// `sysopMaps` (the session's). Ends the program through DoorFatal when not
// one level is left to play.
void CheckLevelMaps(SysopMapTable& sysopMaps);
