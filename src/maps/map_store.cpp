/*
 * Chooses the image a level gets and unscrambles it. LoadMap tries the sysop's table first;
 * otherwise it takes the group from the name, lets MapGroupPosition turn group and index into a
 * store position, and unscrambles a copy in the caller's image. The stored array is only read.
 */
#include "maps/map_store.h"

#include <algorithm>

#include "door/log.h"
#include "maps/sysop_maps.h"
#include "util/text.h"

std::optional<int> MapGroupOfName(const std::string& mapName) {
  std::string rest = CutText(mapName);
  const std::string number = SplitAt('.', rest);
  std::size_t i = 0;
  bool negative = false;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
  // Refuses an empty number as well as a lone sign, which the loop below would pass over.
  if (i == number.size()) return std::nullopt;
  long value = 0;
  for (; i < number.size(); ++i) {
    const char ch = number[i];
    if (ch < '0' || ch > '9') return std::nullopt;
    // Anything this large names no group; the bound keeps the sum in range.
    value = std::min(value * 10 + (ch - '0'), 1000000L);
  }
  if (negative || value < 1 || value > kMapGroupCount) return std::nullopt;
  return static_cast<int>(value);
}

MapImage StoreImage(int position) {
  MapImage image;
  std::copy_n(StoredMapImages[position - 1], kMapImageSize, image.bytes.begin());
  ApplyMapKeystream(image.bytes.data());
  return image;
}

MapImage PlainImage(int position, const SysopMapTable& sysopMaps) {
  // Positions go on counting after the store: with 20 stored images, position 21 is the sysop
  // table's number 1.
  if (position > kStoredImageCount) return sysopMaps.At(position - kStoredImageCount);
  return StoreImage(position);
}

void LoadMap(const std::string& mapName, int16_t index, MapImage& into, const SysopMapTable& sysopMaps) {
  // A sysop's map is the only one of its level: every index loads it.
  if (const MapImage* sysopMap = sysopMaps.Image(mapName)) {
    into = *sysopMap;
    return;
  }
  const std::optional<int> group = MapGroupOfName(mapName);
  if (!group) DoorFatal("Can't Find/Open Map!");
  const int position = MapGroupPosition(*group, index);
  std::copy_n(StoredMapImages[position - 1], kMapImageSize, into.bytes.begin());
  ApplyMapKeystream(into.bytes.data());
}
