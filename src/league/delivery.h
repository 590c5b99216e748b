// Handing a finished packet to the board's mailer, for one link. The
// packet is first written whole under League/Out (temporary + rename); then
//   - a filebox (Outbox=) gets it by a rename into the box, so the mailer
//     sees the whole file or nothing (across file systems: a hidden copy
//     in the box, renamed when complete);
//   - the BSO outbound (Flow=) gets a line "^<packet>" in the node's .flo,
//     under the node's .bsy flag as every BSO mailer expects (a flag left
//     by a process that is gone is taken over); the mailer deletes the
//     packet once it is sent. Nothing in the outbound or a box is written
//     through a symbolic link: a planted one is refused with the reason.
#pragma once

#include <optional>
#include <string>

#include "league/ftn_address.h"
#include "league/league_config.h"

namespace league {

// Writes `bytes` as `path` in one step (a temporary beside it, flushed,
// then renamed); why it failed, if it did.
std::optional<std::string> WriteFileAtomically(const std::string& path, const std::string& bytes);

// Writes `bytes` as `path` in a mailer's directory (or League/Out): a
// hidden temporary beside it (O_EXCL, O_NOFOLLOW), flushed, then renamed
// over it; a symbolic link in its place is refused, never followed.
std::optional<std::string> WriteMailerFile(const std::string& path, const std::string& bytes);

// Removes what killed tosses and sends left: hidden temporaries of packets,
// flow files, busy flags and league bulletins whose process is gone, the
// links' busy flags whose process is gone, and packets in League/Out that
// no flow file names. Run under the league's
// lock.
void CleanLeftovers(const LeagueConfig& config);

// Moves `from` to `to` in one step where a rename can; else copies it
// whole under a hidden name beside `to`, renames that, and removes `from`.
std::optional<std::string> MoveFileWhole(const std::string& from, const std::string& to);

// Hands the packet `leaf` with `bytes` to the link's mailer. The .bsy flag
// is waited for at most `busyWaitMs`. Why it failed, if it did (the packet
// is then not left anywhere the mailer looks).
std::optional<std::string> Deliver(const LeagueLink& link, const FtnAddress& own, const std::string& leaf,
                                   const std::string& bytes, int busyWaitMs);

}  // namespace league
