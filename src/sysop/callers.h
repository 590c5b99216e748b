// The callers' records: list, show, reset, delete, merge. Each returns the
// tool's exit code; `typedName` is the name as the sysop typed it, found
// without regard to case.
#pragma once

#include <map>
#include <string>

#include "sysop/text_out.h"

namespace sysop {

int ListCallers(Output& output);
int ShowCaller(Output& output, const std::string& typedName);
int ResetCaller(Output& output, const std::string& typedName);
int DeleteCaller(Output& output, const std::string& typedName);
// One caller's records split by case made one (MergeUser), and the top ten
// made to agree.
int MergeCaller(Output& output, const std::string& typedName);

// The record keeps no count of calls: the log's log-on entries stand in for
// it, as far back as the log goes. Keyed by the folded name (FoldedName),
// so that a caller's log-ons in any case count together.
std::map<std::string, int> LogOnsInLog();

}  // namespace sysop
