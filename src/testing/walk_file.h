// The walkthroughs of maps/ (maps/README.md): one command a line, a key of
// play or "wait", and the milliseconds until the next; "#" starts a comment.
// Read by the walkthrough tests and the author's tracing tool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "search/level_search.h"

struct WalkStep {
  char key = 0;  // 0 for a pause alone
  uint64_t pauseMs = 0;
};

inline std::optional<char> KeyOfName(const std::string& name) {
  for (char key : level_search::kPlayKeys)
    if (level_search::KeyName(key) == name) return key;
  return std::nullopt;
}

// The steps of the walkthrough at `path`; each line that cannot be read, or
// a file that cannot, adds a problem and no step.
inline std::vector<WalkStep> ReadWalkFile(const std::filesystem::path& path, std::vector<std::string>& problems) {
  std::ifstream in(path);
  if (!in) problems.push_back(path.string() + " cannot be read");
  std::vector<WalkStep> steps;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string name, pause, extra;
    if (!(words >> name)) continue;
    const std::string where = path.filename().string() + ":" + std::to_string(number) + ": ";
    WalkStep step;
    if (name != "wait") {
      const std::optional<char> key = KeyOfName(name);
      if (!key) {
        problems.push_back(where + "unknown key \"" + name + "\"");
        continue;
      }
      step.key = *key;
    }
    if (!(words >> pause) || pause.find_first_not_of("0123456789") != std::string::npos || (words >> extra)) {
      problems.push_back(where + "a line reads \"KEY MILLISECONDS\"");
      continue;
    }
    step.pauseMs = std::stoull(pause);
    steps.push_back(step);
  }
  return steps;
}
