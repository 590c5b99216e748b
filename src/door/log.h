// The log file, the fatal exits and the orderly door exit.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The program's exit codes, for the board's batch file.
enum ExitCode : int {
  ExitNormal = 0,       // after DoorExit
  ExitPortFailure = 1,  // the serial port could not be opened at start-up, or the log-in refused the call
  ExitFatal = 2,        // any fatal error during the call
  ExitUsage = 3,        // unusable command line or drop file
};

// The separator line that begins every log entry (65 characters).
extern const char* const kLogSeparator;

// DoorName + ".Log".
std::string LogFileName();

// Appends one entry: the separator, the date and time, the message. The
// entry is written whole in one append, so entries of several nodes never
// mix. A log that cannot be opened or created costs the entry; a line
// "Not logged: " and why is kept for the operator to read after the exit
// (once, unless the ending shows it itself), so that the sysop learns of it.
void DoorLog(const std::string& message);

// Appends one entry per message, all in that one append, so that an error
// and the reason after it stay together whatever other nodes write. False
// when the log could not be written; `problem` then says why (a reason for
// ReasonLine), when given.
bool DoorLogEntries(const std::vector<std::string>& messages, std::string* problem = nullptr);

// The fatal exits. A `reason` (see door/reason.h) follows the message on a
// line of its own on the local screen and as an entry of its own in the
// log; the caller's screen gets the message alone. When the log cannot be
// written the local screen says so, with why.
[[noreturn]] void DoorFatal(const std::string& message, const std::string& reason = std::string());
//
// At start-up, `logging` may say otherwise: a network call refused before
// its first byte is logged only when it is the first refusal of its source
// in a while (platform/refusal_tally.h), and then with the counts of the
// refusals not logged since, as entries after its reason. The screen and
// the exit code are the same either way.
struct StartupLogging {
  bool logged = true;
  std::vector<std::string> after;
};
[[noreturn]] void DoorStartupFatal(const std::string& message, const std::string& reason = std::string(),
                                   const StartupLogging& logging = StartupLogging());

// Logs the error entry `entry` and, when not empty, the reason line after
// it. When the log cannot be written, the local screen says so on a line of
// its own ("Not logged: " and why), so that the sysop learns of it all the
// same.
// Entries in `after` follow them in the same append.
void DoorLogError(const std::string& entry, const std::string& reasonLine,
                  const std::vector<std::string>& after = std::vector<std::string>());

// Run once by the next fatal exit, before its log entry: the room above
// logs there what the call ended in the middle of (a level being played).
// An empty function takes it back.
void SetCallEndingHook(std::function<void()> hook);

// Run by DoorFatal before anything else, at most once: the shell saves the
// caller's record there, so that an ending the caller or the board forces
// (a lost carrier, SIGHUP or SIGTERM, the time limit, Alt-H) keeps what was
// earned since the last save, such as the kills of a level in play. Set
// once the caller's record is loaded; it must not end the program itself.
extern void (*DoorFatalHook)();

void DoorExit();

// The one way the door ends the program, whatever the code. What the local
// window shows (the ending's message, the usage screen, the exit banner) is
// kept for the operator to read after the exit (Platform::KeepAfterExit).
[[noreturn]] void DoorEndProgram(int code);

// Ctrl-Break at the local keyboard: "^C" on the local screen; the platform
// then ends the program with code 255. Installed by DoorStartup.
void InstallBreakHandler();
