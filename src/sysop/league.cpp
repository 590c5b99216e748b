/*
 * Carries out the league commands. RunLeague chooses by the command word: "check" runs without a
 * loaded configuration, and the others get one from LoadConfig or stop there. The handlers pass
 * that configuration and the present time to the league code, then print a result as text or JSON.
 * Trouble in sending, tossing or reading the state goes to the error stream, and the exit code
 * tells whether there was any.
 */
#include "sysop/league.h"

#include <filesystem>
#include <unistd.h>

#include "door/clean_name.h"
#include "door/log.h"
#include "league/league_config.h"
#include "league/league_state.h"
#include "league/league_view.h"
#include "league/send.h"
#include "league/toss.h"
#include "platform/platform.h"
#include "sysop/door_check.h"
#include "sysop/league_check.h"
#include "sysop/league_status.h"
#include "util/text.h"

namespace sysop {

namespace {

using namespace league;

// The league's times, and the time of the log's entries, come from the
// platform the tool runs on (main's ToolPlatform: the machine's clocks).
int64_t Now() { return platform::Sys().UtcSeconds(); }

bool LoadConfig(Output& output, LeagueConfig& config) {
  std::vector<ConfigProblem> problems;
  // A missing file and a broken one are kept apart: the first gets a single line saying that the
  // board is in no league, the second a list of its problems. The caller may use `config` only
  // when the result is true.
  switch (ReadLeagueConfig(config, problems)) {
    case ConfigRead::Read: return true;
    case ConfigRead::Missing:
      output.err << "quabbler-sysop: no " << kLeagueIniName << " here: this board is in no league\n";
      return false;
    case ConfigRead::Broken: break;
  }
  for (const ConfigProblem& problem : problems)
    output.err << "quabbler-sysop: " << kLeagueIniName << ": " << Utf8Of(problem.what) << " (fix: " << Utf8Of(problem.fix) << ")\n";
  output.err << "quabbler-sysop: \"quabbler-sysop league check\" lists every problem\n";
  return false;
}

int Send(Output& output, const LeagueConfig& config) {
  // Problems do not cancel the rest of the report: the packets that were handed over are still
  // counted and printed, and the exit code is kExitProblem.
  const SendReport report = SendLeague(config, Now(), SendOptions{});
  for (const std::string& problem : report.problems) {
    output.err << "quabbler-sysop: not sent: " << problem << "\n";
    DoorLog(CutText("League: Not sent: " + problem));
  }
  if (output.json) {
    output.out << "{\"sent\":" << report.packets << ",\"problems\":" << report.problems.size() << "}\n";
  } else {
    output.out << report.packets << " packet(s) handed to the mailer.\n";
  }
  return report.problems.empty() ? kExitOk : kExitProblem;
}

int Toss(Output& output, const LeagueConfig& config) {
  const TossReport report = TossLeague(config, Now());
  // `failure` means the toss as a whole did not take place, so there are no counts to print.
  // `problems`, printed at the end, come with a toss that was done.
  if (!report.failure.empty()) {
    output.err << "quabbler-sysop: the toss could not be done: " << report.failure << "\n";
    return kExitProblem;
  }
  if (output.json) {
    output.out << "{\"accepted\":" << report.accepted << ",\"already_merged\":" << report.alreadyMerged
               << ",\"refused\":" << report.refused << "}\n";
  } else {
    // `refused` includes the packets that were moved. With 3 refused and 2 moved the line reads "3
    // refused (1 left in the inbound, 2 moved to" the bad directory; when all were moved, the two
    // numbers in the brackets are left out.
    const int notMoved = report.refused - report.moved;
    output.out << report.accepted << " packet(s) merged, " << report.refused << " refused (";
    if (notMoved > 0) output.out << notMoved << " left in the inbound, " << report.moved << " ";
    output.out << "moved to " << kBadDirectory << ", reasons in the log)";
    if (report.alreadyMerged > 0) output.out << ", " << report.alreadyMerged << " already merged";
    output.out << ".\n";
    // Control characters in a refusal are made visible before it is printed, so they do not act on
    // the terminal.
    for (const std::string& refusal : report.refusals) output.out << "  refused " << Utf8Of(WithControlsShown(refusal)) << "\n";
  }
  for (const std::string& problem : report.problems) output.err << "quabbler-sysop: toss: " << problem << "\n";
  // Refused packets alone leave the exit code at kExitOk; only entries in `problems` change it.
  return report.problems.empty() ? kExitOk : kExitProblem;
}

// The mailer's exec line and the hourly event: what came in is merged;
// the coordinator then sends its table when the toss merged or refused a
// member's packet (the table carries the member's acknowledgement), and
// any board its own snapshot when that changed (so a table tossed on
// a member never sends a packet back, and no two boards answer each other
// for ever).
int Event(Output& output, const LeagueConfig& config) {
  // The toss comes before the send, so that what is sent can take in what was just merged.
  const TossReport toss = TossLeague(config, Now());
  if (!toss.failure.empty()) {
    output.err << "quabbler-sysop: the toss could not be done: " << toss.failure << "\n";
    // After a failed toss nothing is sent in this run.
    return kExitProblem;
  }
  SendOptions options;
  // False, to send even without a change, only on the coordinator after a packet was accepted or
  // refused. A coordinator that met two already merged packets and nothing else gets true, and so
  // does a member whatever it tossed.
  options.onlyIfChanged = !(config.IsCoordinator() && (toss.accepted > 0 || toss.refused > 0));
  const SendReport send = SendLeague(config, Now(), options);
  // Problems of both steps are printed only after both have run, so trouble with one packet in the
  // toss does not hold back the send.
  for (const std::string& problem : toss.problems) output.err << "quabbler-sysop: toss: " << problem << "\n";
  for (const std::string& problem : send.problems) {
    output.err << "quabbler-sysop: not sent: " << problem << "\n";
    DoorLog(CutText("League: Not sent: " + problem));
  }
  if (output.json) {
    output.out << "{\"accepted\":" << toss.accepted << ",\"already_merged\":" << toss.alreadyMerged
               << ",\"refused\":" << toss.refused << ",\"sent\":" << send.packets << "}\n";
  } else {
    output.out << toss.accepted << " packet(s) merged, " << toss.refused << " refused; " << send.packets
               << " packet(s) handed to the mailer.\n";
  }
  return send.problems.empty() && toss.problems.empty() ? kExitOk : kExitProblem;
}

void ShowJson(Output& output, const LeagueConfig& config, const LeagueView& view) {
  output.out << "{\"league\":" << JsonString(config.name) << ",\"id\":" << JsonString(config.id) << ",\"boards\":[";
  for (std::size_t i = 0; i < view.boards.size(); ++i) {
    const BoardView& board = view.boards[i];
    // A board whose lastSeen is 0 has not been heard from, and gets null instead of a time made
    // from zero.
    output.out << (i ? ",\n " : "") << "{\"address\":" << JsonString(board.address) << ",\"name\":" << JsonString(board.name)
               << ",\"last_seen\":" << (board.lastSeen ? JsonString(IsoTime(board.lastSeen)) : "null")
               << ",\"stale\":" << (board.stale ? "true" : "false") << ",\"callers\":" << board.callers << "}";
  }
  output.out << "],\n\"top\":[";
  for (std::size_t i = 0; i < view.top.size(); ++i) {
    const TenEntry& entry = view.top[i];
    // An entry carries only its board's address; the view looks up the name to go with it, and
    // both are written.
    output.out << (i ? ",\n " : "") << "{\"name\":" << JsonString(entry.name) << ",\"board\":"
               << JsonString(view.BoardName(entry.address)) << ",\"address\":" << JsonString(entry.address)
               << ",\"score\":" << entry.score << "}";
  }
  output.out << "]}\n";
}

void ShowText(Output& output, const LeagueConfig& config, const LeagueView& view) {
  output.out << Utf8Of(config.name) << " (" << Utf8Of(config.id) << "), seen from " << AddressText(config.address)
             << (config.IsCoordinator() ? ", the coordinator" : "") << "\n\nBoards:\n";
  if (view.boards.empty()) output.out << "  none yet: no table from the coordinator has been tossed\n";
  for (const BoardView& board : view.boards) {
    // The spaces after "never heard from" keep the column of callers in line with the rows that
    // show a time.
    output.out << "  " << Padded(board.address, 14) << " " << Padded(board.name, 32) << " "
               << (board.lastSeen ? IsoTime(board.lastSeen) : std::string("never heard from    ")) << " "
               << board.callers << " caller(s)" << (board.stale ? ", stale" : "") << "\n";
  }
  output.out << "\nLeague top ten:\n";
  for (std::size_t i = 0; i < view.top.size(); ++i) {
    const TenEntry& entry = view.top[i];
    // Ranks 1 to 9 get a leading space to line up with 10, and the score is set to the right in 11
    // columns: 900 gets eight spaces before it. The min keeps the unsigned subtraction from
    // wrapping round to a huge count if a number were longer than 11 characters.
    output.out << (i < 9 ? " " : "") << i + 1 << " " << std::string(11 - std::min<std::size_t>(11, std::to_string(entry.score).size()), ' ')
               << entry.score << " " << Padded(entry.name, 28) << " " << Utf8Of(view.BoardName(entry.address)) << "\n";
  }
  if (view.top.empty()) output.out << "  nobody yet\n";
}

int Show(Output& output, const LeagueConfig& config) {
  LeagueState state;
  std::string why;
  // Only a broken state stops the command; with any other result the view is computed from what
  // `state` then holds.
  if (ReadLeagueState(state, why) == StateRead::Broken) {
    output.err << "quabbler-sysop: " << why << "\n";
    return kExitProblem;
  }
  // The view joins the saved state with this board's own snapshot, taken at this moment, so it
  // does not wait for a toss to bring in local scores.
  const LeagueView view = ComputeView(config, state, OwnSnapshot(), Now());
  if (output.json) ShowJson(output, config, view);
  else ShowText(output, config, view);
  return kExitOk;
}

int Check(Output& output) {
  CheckReport report;
  // Called whether or not the ini file exists, whereas the check of the whole door directory skips
  // the league without it.
  CheckLeague(report);
  const bool well = report.problems.empty();
  if (output.json) {
    output.out << "{\"ok\":" << (well ? "true" : "false") << ",\"checked\":[";
    for (std::size_t i = 0; i < report.checked.size(); ++i) output.out << (i ? "," : "") << JsonString(report.checked[i]);
    output.out << "],\"problems\":[";
    for (std::size_t i = 0; i < report.problems.size(); ++i)
      output.out << (i ? ",\n " : "") << "{\"file\":" << JsonString(report.problems[i].file) << ",\"problem\":"
                 << JsonString(report.problems[i].what) << ",\"fix\":" << JsonString(report.problems[i].fix) << "}";
    output.out << "]}\n";
    return well ? kExitOk : kExitProblem;
  }
  output.out << "Checking the league\n";
  for (const std::string& line : report.checked) output.out << "  " << Utf8Of(line) << "\n";
  // Neither form prints a problem's line number here, unlike the check of the whole door
  // directory.
  for (const Problem& p : report.problems)
    output.out << Utf8Of(p.file) << ": " << Utf8Of(p.what) << "\n    fix: " << Utf8Of(p.fix) << "\n";
  output.out << (well ? std::string("All is well.\n") : std::to_string(report.problems.size()) + " problem(s) found.\n");
  return well ? kExitOk : kExitProblem;
}

}  // namespace

int RunLeague(Output& output, const std::string& what) {
  // Must come before LoadConfig, which refuses a broken configuration: that is the very case in
  // which its message sends the sysop to this command.
  if (what == "check") return Check(output);
  LeagueConfig config;
  if (!LoadConfig(output, config)) return kExitProblem;
  if (what == "send") return Send(output, config);
  if (what == "toss") return Toss(output, config);
  if (what == "event") return Event(output, config);
  if (what == "status") return ShowLeagueStatus(output, config, Now());
  // Any other word, an empty one included, ends here and shows the boards and the top ten.
  return Show(output, config);
}

}  // namespace sysop
