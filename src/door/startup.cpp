#include "door/startup.h"

#include <algorithm>
#include <optional>

#include "comm/local_screen.h"
#include "comm/serial.h"
#include "door/clean_name.h"
#include "door/door_state.h"
#include "door/drop_file.h"
#include "door/input.h"
#include "door/log.h"
#include "door/reason.h"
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

constexpr const char* kPortFailure = "Can't Initalize Fossil Port";

// The drop options in the order they are tried, with their readers.
struct DropOption {
  const char* name;
  bool (*read)(const std::string& path);
};
constexpr DropOption kDropOptions[] = {
    {"Drop", ReadDoorSys}, {"Dor", ReadDorInfo}, {"Chain", ReadChainTxt}, {"Door32", ReadDoor32Sys}};

// Why the usage screen came up: each option that was given and could not
// be used, else that none was given.
std::string usageReason;

void NoteUsageProblem(const std::string& problem) {
  usageReason += (usageReason.empty() ? "" : "; ") + problem;
}

// "/PORT:" and the like, as the sysop writes the option.
std::string OptionText(const std::string& name) { return "/" + UpperCaseOf(name) + ":"; }

// Tries the drop options in their order; true once one file was read.
bool ReadAnyDropFile() {
  for (const DropOption& option : kDropOptions) {
    const std::string path = GetOption(option.name);
    if (path.empty()) continue;
    if (option.read(path)) return true;
    NoteUsageProblem(OptionText(option.name) + WithoutControlBytes(path) + ": " + DropFileProblem());
  }
  return false;
}

// A "Port" that is there but is not a number is the likeliest slip of all.
void NoteUnreadablePort() {
  const std::string port = GetOption("Port");
  if (!port.empty() && GetNumOption("Port") == kNoNumber)
    NoteUsageProblem(OptionText("Port") + WithoutControlBytes(port) + " is not a number");
}

// The port's reason as the device says it: the line as configured, and what
// was wrong with it or the system's error.
std::string PortProblem() {
  const std::string problem = WithoutControlBytes(ComOpenProblem());
  return problem.empty() ? "COM" + DecimalText(ComPort) + " cannot be opened" : problem;
}

// How the log takes the port's failure: a network call refused before its
// first byte is logged once a while for its source, with the counts of
// those refused meanwhile (platform/refusal_tally.h); any other, always.
StartupLogging RefusalLogging() {
  const platform::RefusalNote refusal = ComOpenRefusal();
  StartupLogging logging;
  logging.logged = refusal.logged;
  for (const std::string& tally : refusal.tallies) logging.after.push_back(WithoutControlBytes(tally));
  return logging;
}

// The name as the files keep it; a name with nothing left to show is
// refused, saying where it came from.
void CleanTheCallersName(bool fromDropFile) {
  CallerName = CleanCallerName(CallerName);
  // A leading "[" is the mark of a caller sent by another board over rlogin
  // ("[TAG]alias"): no other name may carry it.
  if (!CallerName.empty() && CallerName[0] == '[') CallerName[0] = '(';
  if (!NameIsBlank(CallerName)) return;
  const std::string source = fromDropFile ? "the drop file \"" + WithoutControlBytes(DropInfo.File) + "\""
                                          : std::string("/F: and /L:");
  // The name is the one thing wrong: drop options tried before the one read
  // are no longer the point.
  usageReason.clear();
  NoteUsageProblem("No caller name in " + source + " (nothing but blanks and control characters)");
  DoorUsageExit();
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

void (*DoorLogInHook)() = nullptr;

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

std::string UsageReason() {
  if (!usageReason.empty()) return usageReason;
  return "no " + OptionText("Port") + " and no drop file (/DROP:, /DOR:, /CHAIN:, /DOOR32:)";
}

void DoorUsageExit() {
  const std::string why = ReasonLine(UsageReason());
  ScreenClear();
  ScreenWrite('\a');
  for (const std::string& line : UsageLines()) ScreenWrite(line + "\r\n");
  ScreenWrite(why + "\r\n");
  DoorLogError("ERROR: Invalid Params: " + FirstThreeParameters(), why);
  DoorEndProgram(ExitUsage);
}

void DoorStartup() {
  InstallBreakHandler();
  LastKeyTick = TickCount();

  const std::string name = UpperCaseOf(CutText(GetOption("F") + " " + GetOption("L")));
  CallerName = name == " " ? std::string("Annon. User") : name;

  SeedRandom();
  DoorTimeLimit = kDefaultTimeLimit;

  usageReason.clear();
  ComPort = LowWordSigned(GetNumOption("Port"));
  const bool fromDropFile = ComPort == -1;
  if (fromDropFile) {
    ComPort = 0;
    NoteUnreadablePort();
    if (!ReadAnyDropFile()) DoorUsageExit();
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

  if (!ClaimLineOption())
    DoorStartupFatal(kPortFailure, OptionText("Line") + "\"" + WithoutControlBytes(GetOption("Line")) +
                                       "\" cannot be used (a line it cannot understand, or a socket that is not open)");
  // The port's own reason, so the sysop knows what to set.
  if (!ComOpen(static_cast<uint16_t>(static_cast<uint32_t>(DoorBaud) & 0xFFFFu)))
    DoorStartupFatal(kPortFailure, PortProblem(), RefusalLogging());
  // From now on a full send queue waits for the line under the call watch.
  ComSetFullQueueWatch(DoorWatchWhileSending);

  ComputeEndTime();
  if (DoorLogInHook != nullptr) {
    DoorLogInHook();
    DoorTimeLimit = CappedTimeLimit(DoorTimeLimit);
    ComputeEndTime();
    DrawStatusLine();
  }
  DoorLog(CutText("User Logon: " + CallerName + "  Node: " + DecimalText(DropInfo.Node)));
}
