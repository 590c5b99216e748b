/*
 * Fills a CheckReport with what passed and what did not, each problem with its fix, and prints
 * nothing itself. CheckLeague reads League.Ini first and stops there when it is missing or has
 * problems, because the directory checks take their paths from it. From then on a failed step adds
 * its entry and the next one still runs, so one pass names every bad directory and missing screen.
 * Relative names are looked up in the current directory, so the process must already stand in the
 * door's directory.
 */
#include "sysop/league_check.h"

#include <filesystem>
#include <unistd.h>

#include "league/ini_file.h"
#include "league/league_config.h"
#include "util/file.h"

namespace sysop {

using namespace league;

namespace {

// Both bits are needed: making or renaming a file in a directory takes write and search permission
// together. With the error_code form, a path that is missing or can't be looked at counts as "not
// a directory" and throws nothing.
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

// Packets in the mailer's inbound for sessions without a password: the
// two binkd.conf files disagree on the link's session password, and the
// toss never reads them there.
void CheckInsecure(CheckReport& report, const std::string& insecure) {
  int packets = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(insecure, error), end; !error && it != end; it.increment(error)) {
    const std::string leaf = it->path().filename().string();
    // The size test keeps the substr start from wrapping below zero and asks for something before
    // the suffix: "a.qlp" counts, while ".qlp" and names that start with a dot do not.
    if (leaf.size() > 4 && leaf[0] != '.' && SameWord(std::string_view(leaf).substr(leaf.size() - 4), ".qlp")) ++packets;
  }
  if (packets == 0) {
    report.checked.push_back("Insecure " + insecure + ": no league packets");
    return;
  }
  report.problems.push_back({kLeagueIniName, 0,
                             std::to_string(packets) + " league packet(s) in the non-secure inbound \"" + insecure +
                                 "\": a session password is missing on one side of a link",
                             "give the link's node line the same session password in both boards' binkd.conf, "
                             "then move the packets to Inbound"});
}

}  // namespace

// The order matters: the early returns leave config unused unless it was read without a problem.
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
  // Only the key's length goes into the report, so its output can be shown around without giving
  // the key away.
  if (!config.IsCoordinator()) report.checked.push_back("Key: " + std::to_string(config.key.size()) + " characters");
  CheckPath(report, "Inbound", config.inbound);
  if (!config.insecure.empty()) CheckInsecure(report, config.insecure);
  for (const LeagueLink& link : config.links) {
    const std::string where = "[Board " + AddressText(link.address) + "]";
    if (config.IsCoordinator()) report.checked.push_back(where + " \"" + link.name + "\", Key: " + std::to_string(link.key.size()) + " characters");
    // A link with an Outbox is checked there; without one its Flow directory is checked, and the
    // label changes with it.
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
