// League.Ini: how this board takes part in a league. The [League] section
// names the league and this board; one [Board <address>] section per link:
// on a member the coordinator alone, on the coordinator every member (with
// that member's Key). A link takes its packets through a filebox (Outbox=)
// or the BSO outbound (Flow=).
#pragma once

#include <string>
#include <vector>

#include "league/ftn_address.h"

namespace league {

extern const char* const kLeagueIniName;  // "League.Ini"

constexpr std::size_t kMinKeyLength = 16;
constexpr std::size_t kMaxIdLength = 16;
constexpr std::size_t kMaxNameLength = 64;

struct LeagueLink {
  FtnAddress address;
  std::string name;    // the member's board as callers see it (coordinator's sections)
  std::string key;     // the member's secret (coordinator's sections)
  std::string outbox;  // a filebox for this link, or
  std::string flow;    // the BSO outbound, where a .flo names the packet
  std::string session; // the mailer's session password for the link (for the binkd lines the tool prints)
  std::string host;    // where the link's mailer listens, host:port (the same)
};

// Names (the league's, the boards') are kept in code page 437, as every
// text callers are shown: one written in UTF-8 is converted.
struct LeagueConfig {
  std::string name;   // shown to callers
  std::string id;     // packets of another league are refused
  FtnAddress address;
  std::string board;  // this board's name as callers see it
  FtnAddress coordinator;
  std::string key;    // a member's secret, shared with the coordinator
  std::string inbound;
  std::string insecure;  // the mailer's inbound for sessions without a password, if named: check looks there
  std::string mail;      // the mailer's directory the tool's add-board and join made (for the lines they print)
  std::string host;      // where this board's mailer listens, host:port (the same)
  int expireDays = 14;
  std::vector<LeagueLink> links;

  bool IsCoordinator() const { return address == coordinator; }
  const LeagueLink* Link(const FtnAddress& to) const;
};

struct ConfigProblem {
  std::string what;
  std::string fix;
};

// The configuration of `text`; every problem found, each with its fix.
// Usable only when `problems` stays empty.
LeagueConfig ParseLeagueConfig(const std::string& text, std::vector<ConfigProblem>& problems);

enum class ConfigRead { Read, Missing, Broken };
// League.Ini of the current directory. Broken: unreadable or with problems.
ConfigRead ReadLeagueConfig(LeagueConfig& config, std::vector<ConfigProblem>& problems);

}  // namespace league
