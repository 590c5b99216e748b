#include "door/startup.h"

#include <algorithm>
#include <optional>

#include "comm/local_screen.h"
#include "comm/serial.h"
#include "door/caller_name.h"
#include "door/door_state.h"
#include "door/drop_file.h"
#include "door/input.h"
#include "door/log.h"
#include "door/status_line.h"
#include "platform/platform.h"
#include "util/clock.h"
#include "util/options.h"
#include "util/random.h"
#include "util/text.h"

namespace {

constexpr int32_t kDefaultTimeLimit = 15;
constexpr int32_t kHighestBaud = 38400;
// The time left shows as a clock of the day, and no call lasts a day: a
// board's "unlimited" (65535, 32767 or more minutes) is the most a day
// holds. No time at all is what a negative figure can mean.
constexpr int32_t kLongestTimeLimit = 23 * 60 + 59;

// The number in its low 16 bits, read as a signed integer.
int LowWordSigned(int32_t value) { return static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFFu); }

// The first three words of the command line, blanks or tabs between them.
std::string FirstThreeParameters() {
  const std::string tail = CommandTail();
  std::string words[3];
  std::size_t i = 0;
  for (std::string& word : words) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    while (i < tail.size() && tail[i] != ' ' && tail[i] != '\t') word.push_back(tail[i++]);
  }
  // A control byte on the command line must not reach the log either.
  return WithoutControlBytes(words[0] + " " + words[1] + " " + words[2]);
}

// Why a drop option tried in vain failed, for the log when none succeeds.
std::vector<std::string> dropProblems;

bool TryDropFile(const std::string& path, bool (*reader)(const std::string&)) {
  if (path.empty()) return false;
  if (reader(path)) return true;
  dropProblems.push_back(DropFileProblem());
  return false;
}

// Tries the drop options in their order; true once one file was read.
bool ReadAnyDropFile() {
  dropProblems.clear();
  return TryDropFile(GetOption("Drop"), ReadDoorSys) || TryDropFile(GetOption("Dor"), ReadDorInfo) ||
         TryDropFile(GetOption("Chain"), ReadChainTxt) || TryDropFile(GetOption("Door32"), ReadDoor32Sys);
}

// Why the start-up cannot go on, in the log and, once the program has
// ended, before the ending's own words for the operator.
void TellWhy(const std::string& reason) {
  const std::string entry = CutText("ERROR: " + WithoutControlBytes(reason));
  DoorLog(entry);
  platform::Sys().KeepAfterExit(entry);
}

// The usage screen, with the reasons the log should give first.
[[noreturn]] void RefuseStart(const std::vector<std::string>& reasons) {
  for (const std::string& reason : reasons) TellWhy(reason);
  DoorUsageExit();
}

// The name as the files keep it; a name with nothing left to show is
// refused, saying where it came from.
void CleanTheCallersName(bool fromDropFile) {
  CallerName = CleanCallerName(CallerName);
  if (!NameIsBlank(CallerName)) return;
  const std::string source = fromDropFile ? "the drop file \"" + WithoutControlBytes(DropInfo.File) + "\""
                                          : std::string("/F: and /L:");
  RefuseStart({"No caller name in " + source + " (nothing but blanks and control characters)"});
}

int32_t CappedTimeLimit(int32_t minutes) { return std::clamp(minutes, int32_t{0}, kLongestTimeLimit); }

// "Min" as a count: a figure beyond the longint range is the most it can
// mean, anything that is not a number is no "Min".
std::optional<int32_t> MinutesOption() { return ParseSaturatedLongint(GetOption("Min")); }

// "/Line:" names the kind of line the caller's port is (the forms of
// Platform::SetLineOverride), for boards that can say so only on the door's
// command line, such as the port of a connection back to the board. It wins
// over the drop file's line; a local run has no line to name. False when the
// platform cannot use it.
bool ClaimLineOption() {
  const std::string line = GetOption("Line");
  if (ComPort == 0 || line.empty()) return true;
  return platform::Sys().SetLineOverride(ComPort, line);
}

}  // namespace

std::vector<std::string> UsageLines() {
  const std::string name = UpperCaseOf(DoorName);
  return {
      "INVALID PARAMETERS!",
      " Usage :   " + name + " /PORT:<n> [/Baud:xxxx] /F:<1stName> /L:<lastname>",
      "    or :   " + name + " /DROP:<d:\\path\\to\\drop\\file\\[Door.Sys]>",
      "    or :   " + name + " /DOR:<d:\\path\\to\\rbbs\\drop\\file\\[DorInfo.Def]>",
      "    or :   " + name + " /CHAIN:<d:\\path\\to\\chain\\file\\[Chain.Txt]>",
      "    or :   " + name + " /DOOR32:<d:\\path\\to\\drop\\file\\[Door32.Sys]>",
      "The \"/Port:\" number is the COMx port (1 based), 0 = local only.",
      "The \"/Baud:\" parameter is optional. \"/F:\" & \"/L:\" are the users name.",
      "\"/Drop:\" is for Door.Sys drop files. Some other drop formats are supported.",
      "",
  };
}

void ApplyDropInfo() {
  ComPort = DropInfo.Port;
  DoorBaud = DropInfo.Baud;
  CallerName = DropInfo.UserName;
  DoorTimeLimit = DropInfo.MinutesLeft;
}

void DoorUsageExit() {
  ScreenClear();
  ScreenWrite('\a');
  for (const std::string& line : UsageLines()) ScreenWrite(line + "\r\n");
  DoorLog("ERROR: Invalid Params: " + FirstThreeParameters());
  DoorEndProgram(ExitUsage);
}

void DoorStartup() {
  InstallBreakHandler();
  LastKeyTick = TickCount();

  const std::string name = UpperCaseOf(CutText(GetOption("F") + " " + GetOption("L")));
  CallerName = name == " " ? std::string("Annon. User") : name;

  SeedRandom();
  DoorTimeLimit = kDefaultTimeLimit;

  ComPort = LowWordSigned(GetNumOption("Port"));
  const bool fromDropFile = ComPort == -1;
  if (fromDropFile) {
    ComPort = 0;
    if (!ReadAnyDropFile()) RefuseStart(dropProblems);
    ApplyDropInfo();
  }
  CleanTheCallersName(fromDropFile);

  const std::optional<int32_t> minutes = MinutesOption();
  if (minutes) DoorTimeLimit = *minutes;
  DoorTimeLimit = CappedTimeLimit(DoorTimeLimit);

  DrawStatusLine();

  const int32_t baud = GetNumOption("Baud");
  if (baud != kNoNumber) DoorBaud = baud;
  if (DoorBaud > kHighestBaud) DoorBaud = kHighestBaud;

  if (!ClaimLineOption()) {
    TellWhy("/LINE:\"" + GetOption("Line") +
            "\" cannot be used (a line it cannot understand, or a socket that is not open)");
    DoorStartupFatal("Can't Initalize Fossil Port");
  }
  if (!ComOpen(static_cast<uint16_t>(static_cast<uint32_t>(DoorBaud) & 0xFFFFu))) {
    // The port's own reason first, so the sysop knows what to set.
    const std::string why = platform::Sys().Serial().InitializeProblem();
    if (!why.empty()) TellWhy(why);
    DoorStartupFatal("Can't Initalize Fossil Port");
  }

  ComputeEndTime();
  DoorLog(CutText("User Logon: " + CallerName + "  Node: " + DecimalText(DropInfo.Node)));
}
