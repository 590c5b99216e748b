// The levels file reader on any file. Beside a plain model of the text
// rules (the file ends at its first Ctrl-Z; a line ends at a CR, which takes
// an LF right after it along, or at a lone LF; a line keeps its first 255
// characters; blanks and control characters around it do not count), the
// table must hold one level per non-empty line, the first 256 of them, each
// map name the first token cut to 12 characters, each title the built-in
// one; a file without a level is a fatal error, never an empty table.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "shell/levels.h"

namespace {

bool Blank(uint8_t ch) { return ch <= 32; }

// The non-empty lines of the file, trimmed, as the reader should see them.
std::vector<std::string> ModelLines(const uint8_t* data, std::size_t size) {
  std::size_t end = 0;
  while (end < size && data[end] != 0x1A) ++end;
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < end) {
    std::string line;
    while (at < end && data[at] != '\r' && data[at] != '\n') {
      if (line.size() < 255) line.push_back(static_cast<char>(data[at]));
      ++at;
    }
    if (at < end && data[at++] == '\r' && at < end && data[at] == '\n') ++at;
    std::size_t first = 0, last = line.size();
    while (first < last && Blank(line[first])) ++first;
    while (last > first && Blank(line[last - 1])) --last;
    if (last > first) lines.push_back(line.substr(first, last - first));
  }
  if (lines.size() > static_cast<std::size_t>(kMaxLevels)) lines.resize(kMaxLevels);
  return lines;
}

std::string ModelMapName(const std::string& line) {
  std::string name;
  for (char ch : line) {
    if (static_cast<uint8_t>(ch) <= 32) break;
    name.push_back(ch);
  }
  // A line of one token has no blank to split at: the map name is empty.
  if (name.size() == line.size()) return std::string();
  return name.substr(0, kMapNameMax);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::ResetLowerRooms();
  ResetLevelState();
  fuzz::WriteFile(kLevelsFileName, data, size);
  fuzz::RemoveFile("Quabbler.Log");
  const std::vector<std::string> lines = ModelLines(data, size);
  try {
    LoadLevels();
  } catch (const platform::ExitCalled& exit) {
    FUZZ_CHECK(exit.code == 2, "a levels file ended the program with a code other than 2");
    FUZZ_CHECK(lines.empty(), "a levels file with levels was refused");
    return 0;
  }
  FUZZ_CHECK(!lines.empty(), "a levels file without a level was taken");
  FUZZ_CHECK(LevelCount == static_cast<int>(lines.size()), "level count differs from the non-empty lines");
  for (int n = 1; n <= LevelCount; ++n) {
    const LevelEntry& entry = LevelTable[n];
    FUZZ_CHECK(entry.Title == BuiltInTitle(n), "a title not from the built-in list");
    FUZZ_CHECK(entry.MapName.size() <= kMapNameMax, "a map name longer than 12 characters");
    FUZZ_CHECK(entry.MapName == ModelMapName(lines[n - 1]), "the map name is not the line's first token");
  }
  for (int n = LevelCount + 1; n <= kMaxLevels; ++n)
    FUZZ_CHECK(LevelTable[n].MapName.empty() && LevelTable[n].Title.empty(), "a slot past the count was filled");
  return 0;
}
