// FidoNet-technology addresses (zone:net/node[.point]) and where a BSO
// mailer (binkd and the boards' built-in ones) looks for a node's flow file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace league {

struct FtnAddress {
  int zone = 0;
  int net = 0;
  int node = 0;
  int point = 0;
  bool operator==(const FtnAddress&) const = default;
};

// "2:5020/1042" or "777:1/2.3"; nothing else (no domain, no blanks), each
// number 0..32767 and the zone at least 1.
std::optional<FtnAddress> ParseFtnAddress(std::string_view text);
// The address as it is written: the point only when there is one.
std::string AddressText(const FtnAddress& address);

// The flow file ("<net><node>.flo" in hex, a point's in "<net><node>.pnt/")
// of `to` in the BSO outbound `outbound`, which serves the zone of `own`;
// another zone's outbound is the same directory with ".<zone>" (3 hex digits).
std::string FlowFileFor(const std::string& outbound, const FtnAddress& own, const FtnAddress& to);
// The busy flag (".bsy") beside that flow file, which every BSO mailer
// honours while it works on the node.
std::string BusyFileFor(const std::string& flowFile);

// A packet's file name: the sender's address and its sequence number, so
// that no two packets of a league ever share a name.
std::string PacketFileName(const FtnAddress& from, uint64_t sequence);

}  // namespace league
