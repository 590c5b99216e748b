#include "program/session.h"

#include "program/level_maps.h"
#include "program/play_level.h"

Session::Session() : run_(0, LevelEntry{}, RunSettings{}, noKills_, output_, sysopMaps_), playing_(run_) {}

void Session::CheckLevelMaps() { ::CheckLevelMaps(sysopMaps_); }

void Session::PlayLevel(int16_t level) { ::PlayLevel(level, deadEnds_); }
