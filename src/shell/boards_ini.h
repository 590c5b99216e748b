// "Boards.Ini" in the door directory: the boards allowed to send callers
// to the door over rlogin, one section each.
//
//   [Board DOVE]              the tag the board sends ("[DOVE]alias")
//   Name=Dove's Nest BBS      shown with its callers' names
//   Proof=secret              how the board is known (below)
//   Secret=...                the board's client user name, 16 or more
//                             characters
//   Allow=192.0.2.7 2001:db8::/32
//                             the addresses or CIDR ranges it connects from
//                             (several on a line or on several lines)
//   Account=board-dove        the local account whose SSH forwarding
//                             carries its calls (Proof=ssh)
//   Minutes=60                time per call (else the door's default)
//
// Proof=secret (the default): an Allow= address and the secret.
// Proof=address: an Allow= address alone, any client user name; each range
// may hold a few addresses at most (kAddressProofWidest).
// Proof=ssh: the connection was opened on this machine by Account=, the
// board's own OpenSSH account, whose forwarding may reach only the rlogin
// port; OpenSSH has authenticated the board.
//
// Tags are compared without regard to case; lines starting with ";" or "#"
// are comments. A section that lacks what its proof needs lets no call in.
// The file holds secrets: one that others than the door's user may read or
// write is not read at all.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern const char* const kBoardsIniName;  // "Boards.Ini"

constexpr std::size_t kBoardSecretMin = 16;

// An address with its prefix length: 192.0.2.0/24, 2001:db8::/32, or one
// address (the whole length).
struct AddressRange {
  std::string text;  // as the file wrote it
  bool ipv6 = false;
  std::array<uint8_t, 16> bytes{};
  int prefix = 0;
};
std::optional<AddressRange> ParseAddressRange(const std::string& text);
// True when the numeric address `address` lies in `range`.
bool AddressInRange(const std::string& address, const AddressRange& range);
// The IPv4 form of an IPv4-mapped IPv6 range (::ffff:192.0.2.7 is
// "192.0.2.7"), which never matches: IPv4 callers are named by their IPv4
// address. Empty for any other range.
std::string MappedIpv4Form(const AddressRange& range);

// The most addresses one Allow= range of a Proof=address board may hold.
constexpr int kAddressProofWidestBits = 3;  // 8 addresses
bool RangeIsNarrow(const AddressRange& range);

enum class BoardProof { Secret, Address, Ssh, Unknown };

struct BoardEntry {
  std::string tag;
  std::string name;
  BoardProof proof = BoardProof::Secret;
  std::string proofText;  // Proof= as written, for the sysop's check
  std::string secret;
  std::string account;
  std::vector<AddressRange> allow;
  // Allow= entries that are no address, for the sysop's check.
  std::vector<std::string> badAllow;
  std::optional<int32_t> minutes;
};

std::vector<BoardEntry> ParseBoardsIni(const std::string& text);

// The boards of the file; nothing when it is missing, unreadable or open
// to others than the door's user (`problem` says which).
std::vector<BoardEntry> ReadBoardsIni(std::string& problem);

// The board of `tag`, if any.
const BoardEntry* FindBoard(const std::vector<BoardEntry>& boards, const std::string& tag);

// True when `given` is the board's secret: compared in constant time (both
// hashed first, so not even the length shows in the time taken).
bool SecretMatches(const std::string& secret, const std::string& given);
