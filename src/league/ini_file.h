// A small INI reader for League.Ini: "[Section]" lines, "Key=Value" lines,
// and ";" comments (a whole line, or the rest of a line after a value).
// Section and key names match in any case; values keep their case and lose
// the blanks around them. Lines it cannot read are listed, with their
// numbers, for the sysop's check.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace league {

struct IniSection {
  std::string name;  // as written, without the brackets
  int line = 0;
  std::vector<std::pair<std::string, std::string>> values;  // key, value in file order

  // The value of `key` (any case); the last one when it stands twice.
  std::optional<std::string> Get(std::string_view key) const;
};

struct IniFile {
  std::vector<IniSection> sections;
  std::vector<std::string> problems;  // "line 7: ..." for each line not understood
};

IniFile ParseIni(std::string_view text);

// Same letters in any case (ASCII).
bool SameWord(std::string_view a, std::string_view b);

}  // namespace league
