// The callers' records: list, show, reset, delete. Each returns the tool's
// exit code; `typedName` is the name as the sysop typed it.
#pragma once

#include <map>
#include <string>

#include "sysop/text_out.h"

namespace sysop {

int ListCallers(Output& output);
int ShowCaller(Output& output, const std::string& typedName);
int ResetCaller(Output& output, const std::string& typedName);
int DeleteCaller(Output& output, const std::string& typedName);

// The record keeps no count of calls: the log's log-on entries stand in for
// it, as far back as the log goes. Names as the log holds them.
std::map<std::string, int> LogOnsInLog();

}  // namespace sysop
