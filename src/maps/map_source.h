// Map sources: the readable text form of the stored map images, its rules,
// and the packing into the 8244-byte image (maps/map_buffer.h).
//
// The format is documented in maps/README.md. Every rule a map must keep is
// checked here, so a map that breaks one never reaches the program: the
// build stops with a message naming the file and the line.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "maps/map_buffer.h"

namespace map_format {

struct Diagnostic {
  std::string file;
  int line = 0;  // 0 when the problem belongs to the file as a whole
  std::string message;
  // "file:line: message", or "file: message" without a line.
  std::string Text() const;
};

// Critter kinds 1 to 10: the kinds the caller's statistics name, each one
// creature (maps/README.md).
constexpr int kShownCritterKinds = 10;

struct CritterSource {
  int line = 0;  // of the "critter" line
  char marker = 0;
  int column = 0, row = 0;  // from the marker in the grid
  int kind = 0, step = 0, hitPoints = 0, behaviour = 0;
  int width = 0, height = 0;
  std::string picture, blank;  // the texts the game writes
};

struct PortalSource {
  int line = 0;
  int number = 0;  // 1 to 5
  int mapIndex = 0;
  int targetColumn = 0, targetRow = 0;
};

struct MapSource {
  std::string file;
  int imageLine = 0, groupLine = 0, titleLine = 0, gridLine = 0;
  char block = 0;           // 'A' to 'D'
  int imageInBlock = 0;     // 1-based
  int group = 0;            // the group whose numbering its portals use
  std::string title;
  int startColumn = 0, startRow = 0, startLine = 0;
  std::array<std::array<uint8_t, kMapColumns>, kMapRows> grid{};  // [row-1][column-1]
  std::array<int, kMapRows> gridLines{};  // source line of each grid row
  // Portal cells seen in the grid, by portal number (line of first one).
  std::array<int, kPortalSlots + 1> portalCellLine{};
  std::vector<CritterSource> critters;
  std::vector<PortalSource> portals;

  // Store position 1 to 20 of the image, 0 when unknown.
  int StorePosition() const;
  std::string ImageName() const;  // "D3"
};

// The cell code a character of a source's grid stands for (the legend in
// maps/README.md); none for a character outside the legend.
std::optional<uint8_t> CellOfCharacter(char ch);

// Where a source belongs: a place in the program's store (maps/), or a
// sysop's door directory, where a map is a level of its own and has no
// place in the store (so it has no "image" or "group" line).
enum class MapOrigin { Store, DoorDirectory };

// Reads one source. Problems of the file alone (syntax, bounds, start place,
// critters and their pictures) are appended to `problems`.
MapSource ParseMapSource(const std::string& file, const std::string& text,
                         std::vector<Diagnostic>& problems, MapOrigin origin = MapOrigin::Store);

// The rules of a sysop's map beyond those of the file alone: it is the only
// map of its level, so every portal leads to map 1 (the map itself), to a
// free place on it.
void CheckSysopMap(const MapSource& map, std::vector<Diagnostic>& problems);

// What a caller tells a critter kind by (its picture and blank, its size,
// patrol or pursue, its pace and its hits): the first that differs, or
// nothing. Only the direction it first walks may differ from map to map.
std::optional<std::string> KindDifference(const CritterSource& a, const CritterSource& b);

// The rules between the maps of the store: every image present once, each
// map's group holds it, and each portal leads to a free place on a map of
// the same block and group.
void CheckMapSet(const std::vector<MapSource>& maps, std::vector<Diagnostic>& problems);

// The plain (unscrambled) image of a source that passed its checks.
MapImage BuildImage(const MapSource& map);

// The cells a text written at (column, row) prints on, as the door draws it:
// printable bytes advance one column, a line feed moves one row down, a
// backspace one column left, and ESC [ ... sequences print nothing.
std::vector<std::pair<int, int>> CellsWrittenBy(const std::string& text, int column, int row);

// Checks a critter's picture and blank against its area (both must stay
// inside it, and the blank must cover every cell the picture writes).
// Returns the first problem, or nothing.
std::optional<std::string> CheckCritterTexts(const CritterSource& critter);

// The generated C++ source that defines `StoredMapImages` from the maps
// (already checked), scrambled with the map keystream.
std::string GenerateStoreSource(const std::vector<MapSource>& maps);

}  // namespace map_format
