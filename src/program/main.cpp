// The program's entry: one fixed run sequence per caller.
#include <cstdio>

#include "comm/local_screen.h"
#include "door/ansi_file.h"
#include "door/door_state.h"
#include "door/drop_file.h"
#include "door/log.h"
#include "door/output.h"
#include "door/startup.h"
#include "door/status_line.h"
#include "program/level_maps.h"
#include "program/level_run.h"
#include "program/program_help.h"
#include "program/session.h"
#include "league/league_door.h"
#include "platform/posix_platform.h"
#include "shell/bulletins.h"
#include "shell/levels.h"
#include "shell/log_in.h"
#include "shell/main_menu.h"
#include "shell/top_ten.h"
#include "shell/user_base.h"

int main(int argc, char** argv) {
  // Before the platform: it takes over the terminal.
  if (const auto introduction = IntroductionFor(std::vector<std::string>(argv + 1, argv + argc))) {
    std::fputs(introduction->c_str(), stdout);
    return std::fflush(stdout) == 0 ? ExitNormal : ExitFatal;
  }

  ClearDropInfo();
  platform::PosixPlatform sys(argc, argv);
  Session session;  // hands the play its run slot for the whole program
  ScreenInit();

  DoorName = kProgramName;
  DoorVersion = kProgramVersion;

  DoorLogInHook = LogInCaller;
  DoorStartup();
  ShowAnsiFile("QW1.Ans");
  LoadLevels();
  session.CheckLevelMaps();
  LogOnUser();
  DoorFatalHook = SaveUserAtFatalEnd;
  // A call that ended between the save of its record and the update of the
  // top ten (or whose table could not be written) left the table without
  // the caller's total: offered again here, it takes its place. The total
  // posted is the record's as it stands after the key (a sysop's reset or
  // delete made while the caller read "Press Any Key..." stands). A caller
  // with nothing to post leaves the table (or its absence) alone.
  UpdateTopTen(MissingTable::LeftMissing);
  RemoteClock = true;

  PlayLevelHook = [&session](int16_t level) { session.PlayLevel(level); };
  LeagueTopTenHook = league::ShowLeagueTopTen;
  MainMenu();

  DoorClearScreen();
  GenerateBulletins();
  league::SendLeagueAfterCall();
  DoorExit();
  DoorEndProgram(ExitNormal);
}
