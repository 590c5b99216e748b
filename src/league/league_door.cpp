/*
 * Draws the league's page in a call and sends this board's news at the end of it. Both entry
 * points start by reading League.Ini through ReadLeagueConfigForDoor and do nothing more unless it
 * is usable. The page is computed afresh from the stored state, the board's own snapshot and the
 * given time; the send leaves the work to SendLeague and logs what it reports.
 */
#include "league/league_door.h"

#include <ctime>
#include <exception>

#include "door/ansi_file.h"
#include "door/input.h"
#include "door/log.h"
#include "door/output.h"
#include "league/league_config.h"
#include "league/league_lines.h"
#include "league/league_notice.h"
#include "league/league_state.h"
#include "league/league_view.h"
#include "league/send.h"
#include "platform/platform.h"
#include "util/text.h"

namespace league {

namespace {

constexpr int kScreenWidth = 80;
constexpr int kNameRow = 8;
constexpr int kFirstRow = 10;
constexpr int kAsOfRow = 20;

// "The table as of 2027-01-05 03:10 UTC": a member's table is the one the
// coordinator made last, however long ago that was.
std::string AsOfText(int64_t asOf) {
  // 0 stands for no table yet, not for 1970.
  if (asOf == 0) return "No table from the coordinator yet";
  const std::time_t time = static_cast<std::time_t>(asOf);
  std::tm parts{};
  char buffer[40];
  // gmtime_r gives null when the year does not fit, and strftime 0 when the buffer is too small;
  // either leaves the row without text.
  if (gmtime_r(&time, &parts) == nullptr || std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M UTC", &parts) == 0)
    return "";
  return std::string("The table as of ") + buffer;
}

// A call never waits long for the league: the sysop's own send or toss
// holds the lock for moments, and the next send carries the same snapshot.
constexpr int kDoorLockWaitMs = 250;
constexpr int kDoorBusyWaitMs = 250;

}  // namespace

bool ShowLeagueTopTen() { return ShowLeagueTopTenAt(platform::Sys().UtcSeconds()); }

bool ShowLeagueTopTenAt(int64_t now) {
  LeagueConfig config;
  if (ReadLeagueConfigForDoor(config) != ConfigRead::Read) return false;
  LeagueState state;
  std::string why;
  // The result is ignored on purpose: unless the file was read, the state is empty, and the page
  // is drawn from that.
  ReadLeagueState(state, why);
  const LeagueView view = ComputeView(config, state, OwnSnapshot(), now);

  ShowAnsiFile("QW19.Ans");
  // The cut also keeps the subtraction below from wrapping, as size() is unsigned. "Test League"
  // has 11 characters: (80 - 11) / 2 = 34, plus 1 for columns counted from 1, gives column 35.
  const std::string name = CutText(config.name, kScreenWidth - 2);
  DoorGotoXY(static_cast<int>((kScreenWidth - name.size()) / 2) + 1, kNameRow);
  DoorWrite("\x1b[0;1;33m" + name);
  DoorGotoXY(1, kFirstRow);
  DoorWrite("\x1b[0;1m");
  for (int place = 1; place <= static_cast<int>(kLeagueTen); ++place) {
    // Only the background changes (red for odd places, green for even), so the bold white set
    // before the loop holds. Each line ends in CR LF, which takes the cursor to the next row.
    DoorWrite(place % 2 == 1 ? "\x1b[41m" : "\x1b[42m");
    DoorWrite(LeagueLineText(place, view));
  }
  const std::string asOf = AsOfText(view.asOf);
  DoorGotoXY(static_cast<int>((kScreenWidth - asOf.size()) / 2) + 1, kAsOfRow);
  DoorWrite("\x1b[0;36m" + asOf);
  DoorWrite("\x1b[0m");
  DoorWaitKey();
  return true;
}

void SendLeagueAfterCall() {
  try {
    LeagueConfig config;
    if (ReadLeagueConfigForDoor(config) != ConfigRead::Read) return;
    SendOptions options;
    options.onlyIfChanged = true;
    options.lockWaitMs = kDoorLockWaitMs;
    options.busyWaitMs = kDoorBusyWaitMs;
    const SendReport report = SendLeague(config, platform::Sys().UtcSeconds(), options);
    // One log line per problem; the caller sees none of them.
    for (const std::string& problem : report.problems) DoorLog(CutText("League: Not sent: " + problem));
  } catch (const std::exception& error) {
    DoorLog(CutText(std::string("League: Not sent: ") + error.what()));
  }
}

}  // namespace league
