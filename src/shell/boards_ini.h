// "Boards.Ini" in the door directory: the boards allowed to send callers
// to the door over rlogin, one section each.
//
//   [Board DOVE]              the tag the board sends ("[DOVE]alias")
//   Name=Dove's Nest BBS      shown with its callers' names
//   Secret=...                the board's client user name, 16 or more
//                             characters
//   Allow=192.0.2.7 2001:db8::/32
//                             the addresses or CIDR ranges it connects from
//                             (several on a line or on several lines)
//   Minutes=60                time per call (else the door's default)
//
// Tags are compared without regard to case; lines starting with ";" or "#"
// are comments. A section without a secret of 16 or more characters, or
// without an address, lets no call in.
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
  bool ipv6 = false;
  std::array<uint8_t, 16> bytes{};
  int prefix = 0;
};
std::optional<AddressRange> ParseAddressRange(const std::string& text);
// True when the numeric address `address` lies in `range`.
bool AddressInRange(const std::string& address, const AddressRange& range);

struct BoardEntry {
  std::string tag;
  std::string name;
  std::string secret;
  std::vector<AddressRange> allow;
  // Allow= entries that are no address, for the sysop's check.
  std::vector<std::string> badAllow;
  std::optional<int32_t> minutes;
};

std::vector<BoardEntry> ParseBoardsIni(const std::string& text);

// The boards of the file; nothing when it is missing or unreadable
// (`problem` says which).
std::vector<BoardEntry> ReadBoardsIni(std::string& problem);

// The board of `tag`, if any.
const BoardEntry* FindBoard(const std::vector<BoardEntry>& boards, const std::string& tag);

// True when `given` is the board's secret: compared in constant time (both
// hashed first, so not even the length shows in the time taken).
bool SecretMatches(const std::string& secret, const std::string& given);
