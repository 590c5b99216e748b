// Levels that a sysop makes: a map in the text form of maps/ (see
// maps/README.md), placed in the door directory and named in "Quabbler.Lvs"
// by its file name, such as "cellar.map". Such a name starts with a letter
// and ends in ".map"; a built-in map is named by its group's number before
// the first full stop ("3.Pyramid"), so the two can never be taken for each
// other. A sysop's map is held to the store's rules, is the only map of its
// level (its portals lead within it) and has a title of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "maps/map_buffer.h"
#include "maps/map_source.h"

// True when a level's `MapName` names a sysop's map file.
bool IsSysopMapName(const std::string& mapName);

// The sysop's maps read so far. The door's session keeps one, read at
// start-up and handed to every run it plays; the sysop's tool makes its own
// for each check.
class SysopMapTable {
 public:
  SysopMapTable() = default;
  SysopMapTable(const SysopMapTable&) = delete;
  SysopMapTable& operator=(const SysopMapTable&) = delete;

  // Reads the map file `mapName` from the current directory and checks it.
  // When it keeps every rule its image is kept for LoadMap and the search
  // and the result is empty; otherwise the result names every problem
  // (file, line, rule) and nothing is kept.
  std::vector<map_format::Diagnostic> Add(const std::string& mapName);

  // The image of a sysop's map that was added, or nullptr.
  const MapImage* Image(const std::string& mapName) const;
  // The added maps, 1 to Count(), in the order they were added; the search
  // counts them as store positions after the built-in ones.
  int Count() const { return static_cast<int>(maps_.size()); }
  const MapImage& At(int index) const { return maps_[static_cast<std::size_t>(index - 1)]->image; }

 private:
  struct Entry {
    std::string key;  // the upper-cased name
    MapImage image;
  };

  bool TitleTaken(const std::string& title) const;
  void CheckAgainstTheOthers(const map_format::MapSource& map, std::vector<map_format::Diagnostic>& problems) const;

  // Each image on its own, so that what Image gives stays where it is.
  std::vector<std::unique_ptr<Entry>> maps_;
};
