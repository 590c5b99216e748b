// A caller sent by another board over rlogin. One of the handshake's two
// user names is "[TAG]alias" (the server's, or the client's when the board
// sends them reversed, as SyncTERM's "RLogin Reversed" does); the other is
// the board's secret, or the caller's name for a board that proves itself
// otherwise. The board must be in Boards.Ini and give the proof its
// section asks for (boards_ini.h); the caller is then "[TAG]ALIAS"
// (record_names.h) with the board's minutes. Anything else ends the call
// with one line, a log entry (source address, the "[TAG]alias" and the
// reason; never the other user name, which may be a secret) and code 1.
#pragma once

#include "platform/platform.h"

void BoardLogIn(const platform::LineFacts& facts);
