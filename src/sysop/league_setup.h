// `league add-board` on the coordinator and `league join` on a member: the
// league set up in one command on each side. add-board writes the member's
// section (a key and a session password drawn at random) and makes its
// filebox; join writes a member's League.Ini from the line add-board
// printed. Both make the mailer's directories under Mail= and print the
// board's binkd.conf for its league links.
//
// The mailer's directory (--mail DIR, kept as Mail=) holds, as the tool
// makes them: in/ (the secure inbound, Inbound=), in-insecure/ (Insecure=),
// temp/, outbound/ (the BSO outbound, Flow=), box/to-<address>/ (a filebox
// per link, Outbox=) and binkd.log.
#pragma once

#include <string>

#include "league/league_config.h"
#include "sysop/command_line.h"
#include "sysop/text_out.h"

namespace sysop {

int AddLeagueBoard(Output& output, const Request& request);
int JoinLeague(Output& output, const Request& request);

// This board's binkd.conf for its league links: the lines binkd needs to
// start, a node line per link with its session password (and filebox), and
// the exec line that runs `league event` when a packet has come in. `door`
// and `tool` are absolute paths.
std::string LeagueBinkdConf(const league::LeagueConfig& config, const std::string& door, const std::string& tool);

}  // namespace sysop
