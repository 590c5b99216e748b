// A caller sent by another board over rlogin: the handshake's client user
// name is the board's secret, its server user name "[TAG]alias". The board
// must be in Boards.Ini, connect from an address it allows and know its
// secret; the caller is then "[TAG]ALIAS" (caller_names.h) with the
// board's minutes. Anything else ends the call with one line, a log entry
// (source address and reason, never the secret) and code 1.
#pragma once

#include "platform/platform.h"

void BoardLogIn(const platform::LineFacts& facts);
