// The levels file's maps checked against the built-in map store once, at
// start-up: a level whose map is not there ends the start-up naming the
// level and the map, before any caller has played, instead of a bare "Can't
// Find/Open Map!" when a caller chooses it in the middle of a call.
#pragma once

#include <string>

// The first level whose map names no map of the store, as the sysop's
// message; empty when every level has its map.
std::string FirstLevelWithoutItsMap();

// Ends the program through DoorFatal when a level has no map.
void CheckLevelMaps();
