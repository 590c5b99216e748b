#include "league/league_door.h"

#include <ctime>
#include <exception>

#include "door/ansi_file.h"
#include "door/input.h"
#include "door/log.h"
#include "door/output.h"
#include "league/league_config.h"
#include "league/league_lines.h"
#include "league/league_state.h"
#include "league/league_view.h"
#include "league/send.h"
#include "util/text.h"

namespace league {

namespace {

constexpr int kScreenWidth = 80;
constexpr int kNameRow = 8;
constexpr int kFirstRow = 10;

// A call never waits long for the league: the sysop's own send or toss
// holds the lock for moments, and the next send carries the same snapshot.
constexpr int kDoorLockWaitMs = 250;
constexpr int kDoorBusyWaitMs = 250;

}  // namespace

bool ShowLeagueTopTen() { return ShowLeagueTopTenAt(static_cast<int64_t>(std::time(nullptr))); }

bool ShowLeagueTopTenAt(int64_t now) {
  LeagueConfig config;
  std::vector<ConfigProblem> problems;
  if (ReadLeagueConfig(config, problems) != ConfigRead::Read) return false;
  LeagueState state;
  std::string why;
  ReadLeagueState(state, why);
  const LeagueView view = ComputeView(config, state, OwnSnapshot(), now);

  ShowAnsiFile("QW19.Ans");
  const std::string name = CutText(config.name, kScreenWidth - 2);
  DoorGotoXY(static_cast<int>((kScreenWidth - name.size()) / 2) + 1, kNameRow);
  DoorWrite("\x1b[0;1;33m" + name);
  DoorGotoXY(1, kFirstRow);
  DoorWrite("\x1b[0;1m");
  for (int place = 1; place <= static_cast<int>(kLeagueTen); ++place) {
    DoorWrite(place % 2 == 1 ? "\x1b[41m" : "\x1b[42m");
    DoorWrite(LeagueLineText(place, view));
  }
  DoorWrite("\x1b[0m");
  DoorWaitKey();
  return true;
}

void SendLeagueAfterCall() {
  try {
    LeagueConfig config;
    std::vector<ConfigProblem> problems;
    switch (ReadLeagueConfig(config, problems)) {
      case ConfigRead::Missing: return;
      case ConfigRead::Broken:
        DoorLog(CutText("League: League.Ini: " + problems.front().what + " (nothing sent; quabbler-sysop league check)"));
        return;
      case ConfigRead::Read: break;
    }
    SendOptions options;
    options.onlyIfChanged = true;
    options.lockWaitMs = kDoorLockWaitMs;
    options.busyWaitMs = kDoorBusyWaitMs;
    const SendReport report = SendLeague(config, static_cast<int64_t>(std::time(nullptr)), options);
    for (const std::string& problem : report.problems) DoorLog(CutText("League: Not sent: " + problem));
  } catch (const std::exception& error) {
    DoorLog(CutText(std::string("League: Not sent: ") + error.what()));
  }
}

}  // namespace league
