#include "sysop/league_check.h"

#include <filesystem>
#include <unistd.h>

#include "league/league_config.h"
#include "util/file.h"

namespace sysop {

using namespace league;

namespace {

void CheckPath(CheckReport& report, const std::string& what, const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) {
    report.problems.push_back({kLeagueIniName, 0, what + " \"" + path + "\" is not a directory",
                               "make it (mkdir -p) or name the mailer's directory"});
  } else if (::access(path.c_str(), W_OK | X_OK) != 0) {
    report.problems.push_back({kLeagueIniName, 0, what + " \"" + path + "\" cannot be written by this user",
                               "give the door's user write access (the mailer's group, chmod g+w)"});
  } else {
    report.checked.push_back(what + " " + path + ": exists, writable");
  }
}

}  // namespace

void CheckLeague(CheckReport& report) {
  LeagueConfig config;
  std::vector<ConfigProblem> problems;
  const ConfigRead read = ReadLeagueConfig(config, problems);
  if (read == ConfigRead::Missing) {
    report.problems.push_back({kLeagueIniName, 0, "missing: this board is in no league",
                               "write League.Ini as docs/league.md shows"});
    return;
  }
  for (const ConfigProblem& problem : problems) report.problems.push_back({kLeagueIniName, 0, problem.what, problem.fix});
  if (!problems.empty()) return;
  report.checked.push_back(std::string(kLeagueIniName) + ": league \"" + config.name + "\" (" + config.id + ")");
  report.checked.push_back("this board: " + AddressText(config.address) + " \"" + config.board + "\"");
  report.checked.push_back(config.IsCoordinator() ? "this board is the coordinator, of " +
                                                        std::to_string(config.links.size()) + " member(s)"
                                                  : "the coordinator: " + AddressText(config.coordinator));
  if (!config.IsCoordinator()) report.checked.push_back("Key: " + std::to_string(config.key.size()) + " characters");
  CheckPath(report, "Inbound", config.inbound);
  for (const LeagueLink& link : config.links) {
    const std::string where = "[Board " + AddressText(link.address) + "]";
    if (config.IsCoordinator()) report.checked.push_back(where + " \"" + link.name + "\", Key: " + std::to_string(link.key.size()) + " characters");
    CheckPath(report, where + (link.outbox.empty() ? " Flow" : " Outbox"), link.outbox.empty() ? link.flow : link.outbox);
  }
  if (::access(".", W_OK | X_OK) != 0)
    report.problems.push_back({".", 0, "the door directory cannot be written (the league keeps League/ there)",
                               "give the door's user write access"});
  for (const char* screen : {"QW19.Ans", "QW20.Ans", "QW20.Txt"})
    if (!FileExists(screen))
      report.problems.push_back({screen, 0, "missing (the league's page and bulletin templates)",
                                 "copy it from the program's shared files (share/quabbler)"});
}


}  // namespace sysop
