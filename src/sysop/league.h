// `league send|toss|show|check`: the board's part in a league (League.Ini),
// through the league room's own code.
#pragma once

#include <string>

#include "sysop/text_out.h"

namespace sysop {

// `what` is "send", "toss", "event", "show", "status" or "check".
int RunLeague(Output& output, const std::string& what);

}  // namespace sysop
