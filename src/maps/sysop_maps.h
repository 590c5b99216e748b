// Levels that a sysop makes: a map in the text form of maps/ (see
// maps/README.md), placed in the door directory and named in "Quabbler.Lvs"
// by its file name, such as "cellar.map". Such a name starts with a letter
// and ends in ".map"; a built-in map is named by its group's number before
// the first full stop ("3.Pyramid"), so the two can never be taken for each
// other. A sysop's map is held to the store's rules, is the only map of its
// level (its portals lead within it) and has a title of its own.
#pragma once

#include <string>
#include <vector>

#include "maps/map_buffer.h"
#include "maps/map_source.h"

// True when a level's `MapName` names a sysop's map file.
bool IsSysopMapName(const std::string& mapName);

// Reads the map file `mapName` from the current directory and checks it.
// When it keeps every rule its image is kept for LoadMap and the search and
// the result is empty; otherwise the result names every problem (file,
// line, rule) and nothing is kept.
std::vector<map_format::Diagnostic> AddSysopMap(const std::string& mapName);

// The image of a sysop's map that was added, or nullptr.
const MapImage* SysopMapImage(const std::string& mapName);
// The added maps, 1 to SysopMapCount(), in the order they were added; the
// search counts them as store positions after the built-in ones.
int SysopMapCount();
const MapImage& SysopMapAt(int index);
void ForgetSysopMaps();
