// The reason line that follows an error message for the sysop: which file,
// device or option, what the system said, and on which node. The message
// texts themselves stay as the board's scripts know them; the reason goes on
// a line of its own after them.
#pragma once

#include <string>

// `name` as a full path, ": ", and the system's text for the error of the
// operation that has just failed. Call it before anything else can change
// that error: right after the failing call, as an argument or into a local.
std::string SystemReason(const std::string& name);

// `name` as a full path, ": ", and `why`.
std::string NamedReason(const std::string& name, const std::string& why);

// The line shown and logged: `reason` + " (node <n>)", the node being the
// one the log-on entry names. Empty for an empty reason.
std::string ReasonLine(const std::string& reason);
