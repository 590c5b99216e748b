/*
 * Lends the session's long-lived objects to the free functions named like its methods.
 */
#include "program/session.h"

#include "program/level_maps.h"
#include "program/play_level.h"

void Session::CheckLevelMaps() { ::CheckLevelMaps(sysopMaps_); }

void Session::PlayLevel(int16_t level) { ::PlayLevel(level, output_, sysopMaps_, frames_, deadEnds_); }
