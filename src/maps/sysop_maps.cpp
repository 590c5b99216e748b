/*
 * Reads a sysop's map files, checks them and keeps an image of each one that passes. Add takes a
 * file through reading, parsing and two sets of checks, all reporting into one list, and a map is
 * stored only while that list is still empty. Titles are compared with the built-in maps and with
 * those added before, so of two new maps with one title the first added is kept. Image later finds
 * a map by its upper-cased name.
 */
#include "maps/sysop_maps.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>

#include "maps/map_store.h"
#include "util/file.h"
#include "util/file_update.h"
#include "util/text.h"

namespace {

constexpr int32_t kLargestMapFile = 65535;  // a map source is a few kilobytes

std::optional<std::string> ReadWholeFile(const std::string& name) {
  OpenFile file(FileOpen(name, ModeReadShared));
  if (!file.IsOpen()) return std::nullopt;
  const int32_t length = FileLength(file.Handle());
  // FileRead takes its count as 16 bits, so the bound of 65535 is also what keeps the cast below
  // from cutting the length short.
  if (length < 0 || length > kLargestMapFile) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  // An empty file skips the read and gives an empty string, not nullopt: the parser judges it, and
  // it is not reported as unreadable. A short read counts as a failure.
  if (length > 0 && FileRead(file.Handle(), text.data(), static_cast<uint16_t>(length)) != length) return std::nullopt;
  return text;
}

// Why a map file could not be read: only a regular file is read, so a FIFO
// or a directory of the map's name says what it is.
std::string NotReadable(const std::string& file) {
  const char* notPlain = NotARegularFile(file);
  if (notPlain == nullptr) return "cannot be read (or is larger than 64 KB)";
  if (std::string(notPlain) == "no such file") return "no such file in the door directory";
  return std::string(notPlain) + ", not a map file";
}

map_format::CritterSource SourceOf(const ConstCritterRecord& record) {
  map_format::CritterSource critter;
  critter.kind = record.Kind();
  critter.step = record.Step();
  critter.hitPoints = record.HitPoints();
  critter.behaviour = record.Behaviour();
  critter.width = record.Width();
  critter.height = record.Height();
  critter.picture = record.Picture();
  critter.blank = record.Blank();
  return critter;
}

// The first critter of each kind on the built-in maps: what callers know
// the kind by.
const std::map<int, map_format::CritterSource>& StoreKinds() {
  // Built at the first call and kept, so the whole store is walked only once.
  static const std::map<int, map_format::CritterSource> kinds = [] {
    std::map<int, map_format::CritterSource> found;
    for (int position = 1; position <= kStoredImageCount; ++position) {
      const MapImage image = StoreImage(position);
      for (int slot = 1; slot <= kCritterSlots; ++slot) {
        const ConstCritterRecord critter = image.Critter(slot);
        // A slot with column 0 is passed over. try_emplace leaves an entry that is already there,
        // so the lowest map position, then the lowest slot, decides a kind.
        if (critter.Column() != 0) found.try_emplace(critter.Kind(), SourceOf(critter));
      }
    }
    return found;
  }();
  return kinds;
}

}  // namespace

// The search tells maps apart by their titles.
bool SysopMapTable::TitleTaken(const std::string& title) const {
  for (int position = 1; position <= kStoredImageCount; ++position) {
    if (StoreImage(position).MapTitle() == title) return true;
  }
  return std::any_of(maps_.begin(), maps_.end(), [&](const auto& map) { return map->image.MapTitle() == title; });
}

void SysopMapTable::CheckAgainstTheOthers(const map_format::MapSource& map, std::vector<map_format::Diagnostic>& problems) const {
  if (TitleTaken(map.title)) {
    problems.push_back({map.file, map.titleLine, "the title \"" + map.title +
                                                     "\" is already another map's; a sysop's map needs one of its own"});
  }
  for (const map_format::CritterSource& critter : map.critters) {
    const auto known = StoreKinds().find(critter.kind);
    // A kind that no built-in map uses has nothing to be compared with and passes.
    if (known == StoreKinds().end()) continue;
    if (const std::optional<std::string> what = map_format::KindDifference(known->second, critter)) {
      problems.push_back({map.file, critter.line,
                          "critter '" + std::string(1, critter.marker) + "' of kind " + std::to_string(critter.kind) +
                              " differs in its " + *what +
                              " from the kind's creature on the built-in maps; a kind is one creature on every map"});
    }
  }
}

bool IsSysopMapName(const std::string& mapName) {
  // Five characters are the least that fit: one letter and ".map". The size test comes first
  // because substr below needs at least four. The cast matters for bytes above 7Fh, which a signed
  // char would hand to isalpha as negative numbers.
  if (mapName.size() < 5 || !std::isalpha(static_cast<unsigned char>(mapName[0]))) return false;
  return UpperCaseOf(mapName.substr(mapName.size() - 4)) == ".MAP";
}

std::vector<map_format::Diagnostic> SysopMapTable::Add(const std::string& mapName) {
  std::vector<map_format::Diagnostic> problems;
  const std::string file = ResolveFileName(mapName);
  const std::optional<std::string> text = ReadWholeFile(file);
  if (!text) {
    problems.push_back({file, 0, NotReadable(file)});
    return problems;
  }
  const map_format::MapSource map = map_format::ParseMapSource(file, *text, problems, map_format::MapOrigin::DoorDirectory);
  // The checks below work on the parsed map, so they are run only on one that parsed without a
  // problem.
  if (!problems.empty()) return problems;
  map_format::CheckSysopMap(map, problems);
  // Both checks run before the list is looked at, so the sysop sees the problems of both in one
  // go.
  CheckAgainstTheOthers(map, problems);
  if (!problems.empty()) return problems;
  // The key is the name as the caller gave it, upper-cased, and not the resolved file name: Image
  // upper-cases its argument in the same way.
  maps_.push_back(std::make_unique<Entry>(Entry{UpperCaseOf(mapName), map_format::BuildImage(map)}));
  return problems;
}

const MapImage* SysopMapTable::Image(const std::string& mapName) const {
  const std::string key = UpperCaseOf(mapName);
  for (const auto& map : maps_) {
    if (map->key == key) return &map->image;
  }
  return nullptr;
}
