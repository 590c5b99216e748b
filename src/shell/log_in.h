// Who the caller is when no board says it: the door's own log-in (/LOGIN,
// or C_LOGIN in the environment, in place of /F: and /L:), and callers that
// boards send over rlogin (board_log_in.h). Run by the start-up once the
// line is open and the call's clock runs; it sets CallerName, or ends the
// call with code 1 having touched no record.
#pragma once

#include <string>

// The start-up's log-in hook (DoorLogInHook): a board's rlogin caller, the
// door's own log-in when asked for, and the caller's character set.
void LogInCaller();

// True when the command line (or C_LOGIN) asks for the door's own log-in.
bool LogInRequested();

// The log-in dialogue: a name; for a new one a password chosen and typed
// again, for a known one its password. Wrong passwords cost waits that grow
// (log_in_guard.h); the third of a call ends it.
void RunLogIn();

// Where the caller comes from, for the log and the guard: the line's peer
// address, else the SSH client's (SSH_CLIENT), else "local".
std::string CallerSource();

// Code page 437 or UTF-8 for this caller: QUABBLER_CHARSET when set, else
// what the line said, else what the caller answered before (kept with
// `recordName`), else the caller is asked once and the answer kept.
// Without `mayAsk` (a caller under the one shared name) only what the line
// said is used.
void ChooseCallerCharset(const std::string& recordName, bool mayAsk);

// Ends a call refused before it began: `toCaller` on the line, `logged`
// in the log, exit code 1.
[[noreturn]] void RefuseCall(const std::string& toCaller, const std::string& logged);
