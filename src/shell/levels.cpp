#include "shell/levels.h"

#include <cerrno>
#include <optional>

#include "door/log.h"
#include "door/reason.h"
#include "door/text_file.h"
#include "shell/level_notices.h"
#include "util/file.h"
#include "util/file_update.h"
#include "util/text.h"

const char* const kLevelsFileName = "Quabbler.Lvs";

std::array<LevelEntry, kMaxLevels + 1> LevelTable;
int16_t LevelCount = 0;

namespace {

bool IsBlankOrControl(char ch) { return static_cast<uint8_t>(ch) <= 32; }

void TrimBlanks(std::string& text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlankOrControl(text[first])) ++first;
  std::size_t end = text.size();
  while (end > first && IsBlankOrControl(text[end - 1])) --end;
  text = text.substr(first, end - first);
}

void TrimLeadingBlanks(std::string& text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlankOrControl(text[first])) ++first;
  text.erase(0, first);
}

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// The integer of a text without blanks, as a 32-bit value, or nothing.
// Hexadecimal takes up to 32 bits as they stand ("$FFFFFFFF" is -1).
std::optional<int32_t> ParseInteger(const std::string& text) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const bool hex = at < text.size() && text[at] == '$';
  if (hex) ++at;
  if (at == text.size()) return std::nullopt;
  uint64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    const int digit = hex ? HexDigit(text[at]) : (text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : -1);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (magnitude > 0xFFFFFFFFull) return std::nullopt;
  }
  if (!hex && magnitude > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
  uint32_t bits = static_cast<uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}

}  // namespace

LevelEntry ParseLevelLine(std::string line, int number) {
  for (char& ch : line) {
    if (static_cast<uint8_t>(ch) < 32) ch = ' ';
  }
  LevelEntry entry;
  entry.MapName = CutText(SplitAt(' ', line), kMapNameMax);
  TrimLeadingBlanks(line);
  const std::string required = SplitAt(' ', line);
  entry.RequiredProgress = ParseLevelNumber(required);
  entry.AwardedProgress = ParseLevelNumber(line);
  entry.Title = BuiltInTitle(number);
  return entry;
}

bool IsLevelNumber(const std::string& token) { return ParseInteger(token).has_value(); }

int16_t ParseLevelNumber(const std::string& text) {
  std::string packed;
  for (char ch : text) {
    if (!IsBlankOrControl(ch)) packed.push_back(ch);
  }
  const std::optional<int32_t> value = ParseInteger(packed);
  return static_cast<int16_t>(value.value_or(0));
}

std::string BuiltInTitle(int number) {
  switch (number) {
    case 1: return "A Walk In The Park";
    case 2: return "A Little Trickier";
    case 3: return "Pyramid of Despair";
    case 4: return "The Citadel";
    case 5: return "Flimsy Walls";
    case 6: return "Limited Ammo";
    default: return "???";
  }
}

int16_t PlayableLevel(int32_t level) {
  return level >= 1 && level <= LevelCount ? static_cast<int16_t>(level) : int16_t{1};
}

bool ReadLevelLines(std::vector<LevelsFileLine>& lines) {
  lines.clear();
  // Read as a text file whose lines end in CR LF, a lone CR or a lone LF:
  // an editor on the board's own machine writes LF alone, and a line end
  // must never eat the first character of the next level.
  TextFileReader file;
  errno = 0;
  if (!file.Open(kLevelsFileName)) return false;
  for (int number = 1; !file.AtEnd(); ++number) {
    std::string line = file.ReadLine(LineEnds::CrOrLf);
    TrimBlanks(line);
    if (!line.empty()) lines.push_back({number, line});
  }
  return true;
}

void LoadLevels() {
  std::vector<LevelsFileLine> lines;
  if (!ReadLevelLines(lines))
    DoorFatal("Can't Find/Open Levels File \"Quabbler.Lvs\"",
              errno != 0 ? SystemReason(kLevelsFileName) : NamedReason(kLevelsFileName, "not a plain file"));
  LevelCount = 0;
  for (const LevelsFileLine& line : lines) {
    if (LevelCount == kMaxLevels) break;
    ++LevelCount;
    LevelTable[LevelCount] = ParseLevelLine(line.text, LevelCount);
  }
  // A level's number is its place in the file, and the callers' records
  // keep numbers: a level past the table's end has none to keep, so the
  // reading stops there, and the sysop is told where.
  if (lines.size() > static_cast<std::size_t>(kMaxLevels)) {
    NoteLevelProblem(CutText("\"" + std::string(kLevelsFileName) + "\" line " + DecimalText(lines[kMaxLevels].line) +
                             ": reading stopped, the table holds " + DecimalText(kMaxLevels) + " levels (" +
                             DecimalText(static_cast<long>(lines.size() - kMaxLevels)) + " more level line(s) not read)"));
  }
  // Every screen after this needs a level: the level selection divides by
  // the count and Play starts level 1.
  if (LevelCount == 0)
    DoorFatal("No Levels in Levels File \"Quabbler.Lvs\"", NamedReason(kLevelsFileName, "not one line names a level"));
}

void ResetLevelState() {
  ResetLevelNotices();
  LevelTable.fill(LevelEntry{});
  LevelCount = 0;
}
