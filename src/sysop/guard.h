// `guard [NAME|ADDRESS] [--lift]`: what the door's log-in guard
// (Quabbler.Try, shell/log_in_guard.h) holds against a name or an address,
// and the guard lifted from one: its failures and counts of new names
// forgotten, so the name may be tried and the address may try at once. The
// places a name's owner logged in from are kept.
#pragma once

#include <string>

#include "sysop/text_out.h"

namespace sysop {

int ShowGuard(Output& output, const std::string& nameOrAddress);
int LiftGuardFrom(Output& output, const std::string& nameOrAddress);

}  // namespace sysop
