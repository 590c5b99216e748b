// The built-in map store and the loading of one map image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "maps/map_buffer.h"

class SysopMapTable;

// The 20 images in their stored (scrambled) form, store position p at
// index p - 1. Generated at build time from maps/ by tools/mapc.
extern const uint8_t StoredMapImages[kStoredImageCount][kMapImageSize];

// The map group a level's `MapName` names: the decimal number before its
// first full stop, when that is 1 to 6. A name without a full stop, or with
// anything but a number before it, names no group.
std::optional<int> MapGroupOfName(const std::string& mapName);

// The plain (unscrambled) image at store position `position` (1..20).
MapImage StoreImage(int position);
// The same, where the positions after the store's are the maps of
// `sysopMaps` (maps/sysop_maps.h), in their order.
MapImage PlainImage(int position, const SysopMapTable& sysopMaps);

// Copies image `index` of the group named by `mapName` into `into` and
// unscrambles it there. An index of 1 or less loads the group's first image.
// A sysop's map of `sysopMaps` (maps/sysop_maps.h, the table the run was
// handed) loads whatever the index. A name that names no group ends the
// program with "Can't Find/Open Map!".
void LoadMap(const std::string& mapName, int16_t index, MapImage& into, const SysopMapTable& sysopMaps);
