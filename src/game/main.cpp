// The program's entry: one fixed run sequence per caller.
#include "comm/local_screen.h"
#include "door/ansi_file.h"
#include "door/door_state.h"
#include "door/drop_file.h"
#include "door/log.h"
#include "door/output.h"
#include "door/startup.h"
#include "door/status_line.h"
#include "game/level_run.h"
#include "game/sysop_maps.h"
#include "platform/posix_platform.h"
#include "shell/bulletins.h"
#include "shell/levels.h"
#include "shell/main_menu.h"
#include "shell/user_base.h"

int main(int argc, char** argv) {
  ClearDropInfo();
  // Lives to the end of main, as its Exit is the last call.
  platform::PosixPlatform sys(argc, argv);
  ScreenInit();

  DoorName = "Quabbler";
  DoorVersion = "1.11";

  DoorStartup();
  ShowAnsiFile("QW1.Ans");
  LoadLevels();
  LoadSysopLevels();
  LogOnUser();
  RemoteClock = true;

  // Set before the menu runs, so that PlayLevel is already in place when the shell calls through
  // the hook.
  PlayLevelHook = PlayLevel;
  MainMenu();

  DoorClearScreen();
  // Reached only when MainMenu returns; a program ended inside the menu skips this step.
  GenerateBulletins();
  DoorExit();
  sys.Exit(0);
}
