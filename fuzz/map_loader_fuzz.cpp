// The map loader on any map name and index, then a short game on the map
// it loaded. The input is the map name (up to the first newline), two bytes
// of the index (little-endian, any 16-bit value), then one byte per game
// step choosing the step's key (or none).
//   - A name whose text before its first full stop is a plain number 1 to 6
//     loads; a name without a full stop never does; a name that does not
//     load is the fatal "Can't Find/Open Map!" with exit code 2.
//   - The image loaded is the stored image of that group and index (an
//     index of 1 or less is the first, none past the group's block),
//     unscrambled by the keystream.
//   - During the game the figure stays within columns 2 to 78 and rows 1
//     to 18, health never exceeds 10, and the local cursor stays on screen.
#include <algorithm>
#include <cctype>
#include <optional>

#include "comm/serial.h"
#include "door/input.h"
#include "door/log.h"
#include "fuzz/fuzz_support.h"
#include "game/critters.h"
#include "game/game_loop.h"
#include "search/dead_end_watch.h"
#include "game/level_run.h"
#include "game/play_output.h"
#include "maps/map_buffer.h"
#include "maps/map_store.h"
#include "maps/sysop_maps.h"
#include "game/play_screen.h"
#include "shell/levels.h"
#include "shell/user_base.h"
#include "util/clock.h"

namespace {

// The group a name plainly names, or nothing; `certain` is false for names
// whose number has a sign or other forms the rules leave open.
std::optional<int> PlainGroup(const std::string& name, bool& certain) {
  certain = true;
  const std::size_t stop = name.find('.');
  if (stop == std::string::npos) return std::nullopt;
  const std::string number = name.substr(0, stop);
  if (number.empty()) return std::nullopt;
  if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    certain = false;
    return std::nullopt;
  }
  const std::size_t digits = number.find_first_not_of('0');
  if (digits == std::string::npos) return std::nullopt;  // zero
  if (number.size() - digits > 1) return std::nullopt;     // 10 or more
  const int value = number[digits] - '0';
  if (value > kMapGroupCount) return std::nullopt;
  return value;
}

// The store position of a group's index: the first image for 1 or less,
// never past the end of the group's block.
int ExpectedPosition(int group, int16_t index) {
  const int first = kMapGroupFirstPosition[static_cast<std::size_t>(group)];
  int end = first;
  for (const MapBlock& block : kMapBlocks)
    if (first >= block.firstPosition && first < block.firstPosition + block.images)
      end = block.firstPosition + block.images - 1;
  const int steps = index > 1 ? index - 1 : 0;
  return std::min(first + steps, end);
}

// The keystream written out once more, independently of the loader.
std::array<uint8_t, kMapImageSize> Unscrambled(int position) {
  std::array<uint8_t, kMapImageSize> image{};
  uint16_t first = kMapSeedFirst, second = kMapSeedSecond;
  for (std::size_t i = 0; i < kMapImageSize; ++i) {
    const uint16_t next = static_cast<uint16_t>(first + second);
    first = second;
    second = next;
    image[i] = static_cast<uint8_t>(StoredMapImages[position - 1][i] ^ (second & 0xFF));
  }
  return image;
}

// The run the fuzzed game plays in, made afresh for each input.
DoorPlayOutput doorOutput;
KillCounts noKills{};
const SysopMapTable noSysopMaps;  // only the store's maps are fuzzed
LevelRun fuzzRun(1, LevelEntry{}, RunSettings{}, noKills, doorOutput, noSysopMaps);

void StartCall(LevelRun& run) {
  fuzz::ResetLowerRooms();
  ResetUserState();
  ResetLevelState();
  run = LevelRun(1, LevelEntry{}, RunSettings{}, UserRecord.KillCounts, doorOutput, noSysopMaps);
  UserRecord.Name = "Fuzz Caller";
  UserRecord.ShowMessages = 1;
  ComPort = 1;
  ComOpen(38400);
  DoorTimeLimit = 60;
  ComputeEndTime();
  LastKeyTick = TickCount();
}

void CheckPlay(LevelRun& run) {
  FUZZ_CHECK(run.FigureColumn >= 2 && run.FigureColumn <= 78, "the figure left columns 2 to 78");
  FUZZ_CHECK(run.FigureRow >= 1 && run.FigureRow <= 18, "the figure left rows 1 to 18");
  FUZZ_CHECK(run.Health <= 10, "health above 10");
  const platform::TextScreen& screen = fuzz::Fake().Screen();
  FUZZ_CHECK(screen.cursorColumn >= 1 && screen.cursorColumn <= 80 && screen.cursorRow >= 1 && screen.cursorRow <= 25,
             "the local cursor left the screen");
}

constexpr char kStepKeys[] = {0, '2', '4', '6', '8', '7', '9', ',', '.', 'R'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  LevelRun& run = fuzzRun;
  StartCall(run);
  std::string name = fuzz::TakeUntil(data, size, '\n');
  if (name.size() > 255) name.resize(255);  // a text holds no more
  if (size < 2) return 0;
  const auto index = static_cast<int16_t>(static_cast<uint16_t>(data[0] | (data[1] << 8)));
  data += 2;
  size -= 2;
  fuzz::RemoveFile("Quabbler.Log");

  bool certain = true;
  const std::optional<int> group = PlainGroup(name, certain);
  try {
    LoadMap(name, index, run.Map, noSysopMaps);
  } catch (const platform::ExitCalled& exit) {
    FUZZ_CHECK(exit.code == 2, "a map name ended the program with a code other than 2");
    FUZZ_CHECK(!group, "a name of a stored group did not load");
    FUZZ_CHECK(fuzz::FileBytes("Quabbler.Log").find("ERROR: Can't Find/Open Map!") != std::string::npos,
               "a map that did not load was not logged");
    return 0;
  }
  FUZZ_CHECK(name.find('.') != std::string::npos, "a name without a full stop loaded");
  FUZZ_CHECK(group || !certain, "a name of no stored group loaded");
  const std::optional<int> loadedGroup = group ? group : MapGroupOfName(name);
  FUZZ_CHECK(loadedGroup.has_value(), "a map loaded for no group");
  FUZZ_CHECK(run.Map.bytes == Unscrambled(ExpectedPosition(*loadedGroup, index)), "the wrong image, or badly unscrambled");

  // A short game on it, its portals leading within the same level.
  LevelCount = 1;
  LevelTable[1].MapName = name;
  UserRecord.CurrentLevel = 1;
  const MapImage loaded = run.Map;
  run = LevelRun(1, LevelTable[1], RunSettings{}, UserRecord.KillCounts, doorOutput, noSysopMaps);
  run.Map = loaded;
  DeadEndWatch deadEnds;
  try {
    DrawPlayScreen(run, FigurePlace::MapStart);
    CheckPlay(run);
    for (std::size_t step = 0; step < std::min<std::size_t>(size, 64); ++step) {
      const char key = kStepKeys[data[step] % sizeof kStepKeys];
      if (key) fuzz::Fake().PressKey(static_cast<uint8_t>(key));
      GameStep(run, &deadEnds);
      CheckPlay(run);
      if (run.Health < 1 || run.LevelComplete) break;
    }
  } catch (const platform::ExitCalled&) {
    FUZZ_CHECK(false, "a game on a stored map ended the program");
  }
  return 0;
}
