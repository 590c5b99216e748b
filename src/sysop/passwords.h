// `password NAME`: a caller's password for the door's own log-in set (read
// from the standard input: asked twice without echo on a terminal, else the
// first line) or, with --clear, cleared, so that the caller chooses a new
// one at the next log-in. Only the Argon2id hash is kept (Quabbler.Pwd).
#pragma once

#include <istream>
#include <string>

#include "sysop/text_out.h"

namespace sysop {

int SetPassword(Output& output, const std::string& typedName, bool clear, std::istream& in);

// `charset NAME --clear`: the caller's kept answer about their character
// set forgotten (a board's caller's too), so the log-on asks again.
int ClearCharset(Output& output, const std::string& typedName);

// True when the caller of record name `name` has a password.
bool HasPassword(const std::string& name);

}  // namespace sysop
