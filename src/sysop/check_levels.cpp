// The check of the levels file: every line a level the door can play.
#include <cerrno>
#include <cstring>
#include <sstream>

#include "maps/map_store.h"
#include "maps/sysop_maps.h"
#include "shell/levels.h"
#include "sysop/check_maps.h"
#include "sysop/door_check.h"

namespace sysop {

namespace {

const char* const kLineForm = "a level line is: map-name required-progress awarded-progress (e.g. \"1.Park 0 1\")";

// Splits at white space of any length, so runs of blanks give no empty fields and a blank text
// gives no tokens.
std::vector<std::string> Tokens(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> tokens;
  std::string token;
  while (in >> token) tokens.push_back(token);
  return tokens;
}

void CheckLevelLine(CheckReport& report, const LevelsFileLine& line, int number, SysopMapTable& sysopMaps) {
  // Two numbers go with each problem: the line in the file and the level's place in the list,
  // which need not be the same.
  auto problem = [&](const std::string& what, const std::string& fix) {
    report.problems.push_back({kLevelsFileName, line.line, "level " + std::to_string(number) + ": " + what, fix});
  };
  // Tabs and control characters part the fields as blanks do.
  std::string text = line.text;
  for (char& ch : text) {
    // The cast matters where char is signed: a letter above 127 would be negative, count as less
    // than 32 and be turned into a blank.
    if (static_cast<unsigned char>(ch) < 32) ch = ' ';
  }
  const std::vector<std::string> tokens = Tokens(text);
  // With a wrong count it is not certain which field is which, so the line is not looked at
  // further.
  if (tokens.size() != 3) {
    problem("\"" + line.text + "\" has " + std::to_string(tokens.size()) + " field(s), not 3", kLineForm);
    return;
  }
  // A bad number does not end the check; the other number and the map are still looked at.
  for (int i = 1; i <= 2; ++i) {
    if (!IsLevelNumber(tokens[static_cast<std::size_t>(i)])) {
      problem("\"" + tokens[static_cast<std::size_t>(i)] + "\" is not a number; the door reads it as 0", kLineForm);
    }
  }
  const std::string& map = tokens[0];
  if (map.size() > kMapNameMax) {
    problem("the map name \"" + map + "\" is longer than 12 characters; the door reads \"" + map.substr(0, kMapNameMax) + "\"",
            "shorten the name");
  }
  // From here on the name is judged as the door reads it. "longcellar.map" becomes "longcellar.m",
  // which no longer ends in ".map".
  const std::string name = map.substr(0, kMapNameMax);
  if (IsSysopMapName(name)) {
    CheckSysopLevelMap(report, line.line, number, name, sysopMaps);
  } else if (!MapGroupOfName(name)) {
    problem("the map \"" + map + "\" does not exist: a built-in map is named by its group 1 to 6 before a full "
            "stop (\"3.Pyramid\"), a sysop's map by its file name, a letter first and \".map\" last (\"cellar.map\")",
            "name a built-in group, or a map file of the door directory");
  }
}

}  // namespace

void CheckLevelsFile(CheckReport& report) {
  SysopMapTable sysopMaps;  // every check reads the maps afresh
  if (ReportedNotRegular(report, kLevelsFileName)) return;
  std::vector<LevelsFileLine> lines;
  if (!ReadLevelLines(lines)) {
    // errno is looked at straight after the failed read, before anything else can set it. A
    // missing file and an unreadable one need different advice.
    const bool missing = errno == ENOENT;
    report.problems.push_back({kLevelsFileName, 0,
                               missing ? std::string("missing: the door cannot start without it")
                                       : std::string("cannot be read: ") + std::strerror(errno),
                               missing ? "copy the default one from the installation's share/quabbler directory"
                                       : "give it read access for the user the door runs as"});
    return;
  }
  if (lines.empty()) {
    report.problems.push_back({kLevelsFileName, 0, "holds no level: the door cannot start", kLineForm});
    return;
  }
  // Stops at the limit, since the door plays no level beyond it. Of 300 levels, indexes 0 to 255
  // are checked, and index 256 gives the line named below as the first one not read.
  for (std::size_t i = 0; i < lines.size() && i < kMaxLevels; ++i) CheckLevelLine(report, lines[i], static_cast<int>(i) + 1, sysopMaps);
  if (lines.size() > kMaxLevels) {
    report.problems.push_back({kLevelsFileName, lines[kMaxLevels].line,
                               "more than " + std::to_string(kMaxLevels) + " levels: the door reads no line from here on",
                               "remove the lines past the 256th level"});
  }
  report.checked.push_back(std::string(kLevelsFileName) + ": " + std::to_string(std::min<std::size_t>(lines.size(), kMaxLevels)) +
                           " level(s)");
  // Comes after the single lines, because it looks at the levels together; it is given the same
  // map table that their checks used.
  SurveySysopLevels(report, lines, sysopMaps);
}

}  // namespace sysop
