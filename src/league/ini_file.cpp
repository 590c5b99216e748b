/*
 * Splits text into lines and gathers them into sections of key and value pairs, in file order. A
 * line that fits neither form adds a numbered problem and reading goes on, so one pass reports
 * them all. A value joins the section opened last.
 */
#include "league/ini_file.h"

namespace league {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::optional<std::string> IniSection::Get(std::string_view key) const {
  std::optional<std::string> found;
  // The walk does not stop at a match, which is how a later line overrides an earlier one; an
  // empty value counts as found.
  for (const auto& [name, value] : values)
    if (SameWord(name, key)) found = value;
  return found;
}

IniFile ParseIni(std::string_view text) {
  IniFile file;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline takes all that is left, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    // A comment runs from ";" to the end of the line.
    line = Trimmed(line.substr(0, line.find(';')));
    // Blank and comment lines were already counted, so problem numbers match the file.
    if (line.empty()) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (line.front() == '[') {
      // A lone "[" fails the first test, so the size is at least 2 when 2 is taken from it.
      if (line.back() != ']' || Trimmed(line.substr(1, line.size() - 2)).empty()) {
        file.problems.push_back(where + "a section name stands in [brackets]");
        continue;
      }
      file.sections.push_back(IniSection{std::string(Trimmed(line.substr(1, line.size() - 2))), number, {}});
      continue;
    }
    // The first "=" splits the line, so a value may itself contain "=".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || Trimmed(line.substr(0, equals)).empty()) {
      file.problems.push_back(where + "not a Key=Value line");
    } else if (file.sections.empty()) {
      file.problems.push_back(where + "a value before the first [section]");
    } else {
      file.sections.back().values.emplace_back(std::string(Trimmed(line.substr(0, equals))),
                                               std::string(Trimmed(line.substr(equals + 1))));
    }
  }
  return file;
}

}  // namespace league
