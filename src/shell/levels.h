// The levels file "Quabbler.Lvs" and the level table.
//
// One level per non-empty line: the map name, the progress a caller needs
// to choose the level and the progress it awards, separated by spaces or
// tabs. A level's number is the position of its line among the non-empty
// lines; its title comes from the built-in list by that number.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct LevelEntry {
  std::string Title;    // at most 64 characters
  std::string MapName;  // at most 12 characters
  int16_t RequiredProgress = 0;
  int16_t AwardedProgress = 0;
  // False once the start-up found the level's map missing or breaking a
  // rule. The level keeps its number (the records' CurrentLevel names
  // levels by number) but is never played.
  bool Available = true;
};

constexpr int kMaxLevels = 256;
constexpr std::size_t kMapNameMax = 12;
extern const char* const kLevelsFileName;  // "Quabbler.Lvs"

// Slots 1..256; slot 0 is unused so that level numbers index it directly.
extern std::array<LevelEntry, kMaxLevels + 1> LevelTable;
extern int16_t LevelCount;

// A non-empty line of the levels file, trimmed, with its line number.
struct LevelsFileLine {
  int line = 0;  // 1-based, counting every line of the file
  std::string text;
};
// Every non-empty line of the file, the ones past the 256th level too;
// lines may end in CR LF, a lone CR or a lone LF. False when the file
// cannot be opened (errno says why).
bool ReadLevelLines(std::vector<LevelsFileLine>& lines);
// A trimmed, non-empty line as the entry of level `number`.
LevelEntry ParseLevelLine(std::string line, int number);
// True when `token` reads as a number rather than as the 0 of a token that
// is none (a sign and decimal digits, or "$" and hexadecimal digits, that
// fit 32 bits).
bool IsLevelNumber(const std::string& token);

// Fills the table once at start-up. A file that cannot be opened, or one
// without a single level, ends the program through DoorFatal.
void LoadLevels();
// A number token: blanks and control characters anywhere are dropped, then
// an optional sign and decimal digits, or "$" and hexadecimal digits; 0 for
// anything else or for what does not fit 32 bits; the low 16 bits are kept.
int16_t ParseLevelNumber(const std::string& text);
// The built-in title of level `number`.
std::string BuiltInTitle(int number);
// `level` when it names a level of the table, else 1: a record kept from a
// longer levels file may name a level this table does not have.
int16_t PlayableLevel(int32_t level);

void ResetLevelState();
