// The league's part of a check: League.Ini, every directory it names, the
// league's screens. Part of `league check`, and of `check` on a board that
// has a League.Ini.
#pragma once

#include "sysop/door_check.h"

namespace sysop {

void CheckLeague(CheckReport& report);

}  // namespace sysop
