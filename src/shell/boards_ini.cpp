/*
 * Turns the text of the boards file into BoardEntry records and answers what the log-in asks of
 * them: whether an address lies in a range, how wide that range is, which entry a tag names and
 * whether a secret matches. ReadBoardsIni checks the file's mode, reads it whole and hands the
 * bytes to ParseBoardsIni. Allow= words and the peer's address go through the same ParseAddress,
 * so both are compared as bytes, not as text. Parsing reports no errors: lines it cannot use are
 * dropped, while bad Allow= words and the Proof= text stay in the entry.
 */
#include "shell/boards_ini.h"

#include <arpa/inet.h>
#include <sodium.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "util/file_rewrite.h"
#include "util/options.h"

const char* const kBoardsIniName = "Boards.Ini";

namespace {

constexpr std::size_t kBoardsIniLimit = std::size_t{1} << 20;

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// An IPv4 address fills only the first 4 of the 16 bytes, so `ipv6` has to be compared before the
// bytes mean anything.
bool ParseAddress(const std::string& text, AddressRange& range) {
  if (inet_pton(AF_INET, text.c_str(), range.bytes.data()) == 1) {
    range.ipv6 = false;
    return true;
  }
  if (inet_pton(AF_INET6, text.c_str(), range.bytes.data()) == 1) {
    range.ipv6 = true;
    return true;
  }
  return false;
}

// Compares from the highest bit of byte 0 on. With prefix 25 the last bit looked at is bit 24, the
// 0x80 of byte 3. Prefix 0 compares nothing and matches; a prefix above 128 would read past the
// array, which ParseAddressRange rules out.
bool PrefixMatches(const std::array<uint8_t, 16>& a, const std::array<uint8_t, 16>& b, int prefix) {
  for (int bit = 0; bit < prefix; ++bit) {
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    if ((a[bit / 8] & mask) != (b[bit / 8] & mask)) return false;
  }
  return true;
}

void AddAllowed(BoardEntry& board, const std::string& value) {
  std::string list = value;
  for (char& c : list)
    if (c == ',' || c == '\t') c = ' ';
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t start = list.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    std::size_t end = list.find(' ', start);
    if (end == std::string::npos) end = list.size();
    const std::string word = list.substr(start, end - start);
    if (const std::optional<AddressRange> range = ParseAddressRange(word)) {
      board.allow.push_back(*range);
    } else {
      board.badAllow.push_back(word);
    }
    at = end;
  }
}

}  // namespace

std::optional<AddressRange> ParseAddressRange(const std::string& text) {
  AddressRange range;
  range.text = text;
  const std::size_t slash = text.find('/');
  if (!ParseAddress(text.substr(0, slash), range)) return std::nullopt;
  const int bits = range.ipv6 ? 128 : 32;
  range.prefix = bits;
  if (slash != std::string::npos) {
    const std::string digits = text.substr(slash + 1);
    // Three digits at most keep std::stoi far from overflow, which would throw; the digit test
    // refuses signs and blanks such as "/-1".
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    const int prefix = std::stoi(digits);
    if (prefix > bits) return std::nullopt;
    range.prefix = prefix;
  }
  return range;
}

bool AddressInRange(const std::string& address, const AddressRange& range) {
  AddressRange peer;
  if (!ParseAddress(address, peer) || peer.ipv6 != range.ipv6) return false;
  return PrefixMatches(peer.bytes, range.bytes, range.prefix);
}

std::string MappedIpv4Form(const AddressRange& range) {
  static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  // Below 96 the prefix would leave part of the mapped marker open, so the range would hold more
  // than IPv4 addresses. From 96 on the rest is the IPv4 prefix: /104 becomes /8.
  if (!range.ipv6 || range.prefix < 96 || !std::equal(kMapped, kMapped + 12, range.bytes.begin())) return std::string();
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, range.bytes.data() + 12, text, sizeof text);
  return std::string(text) + (range.prefix == 128 ? "" : "/" + std::to_string(range.prefix - 96));
}

// The difference is the number of free bits: /29 leaves 3, which is 8 addresses and narrow; /28
// leaves 4, which is 16 and not.
bool RangeIsNarrow(const AddressRange& range) {
  return (range.ipv6 ? 128 : 32) - range.prefix <= kAddressProofWidestBits;
}

std::vector<BoardEntry> ParseBoardsIni(const std::string& text) {
  std::vector<BoardEntry> boards;
  BoardEntry* board = nullptr;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // Cleared before the header is judged, so the keys under "[Other]" or a broken header are
      // dropped instead of changing the board above.
      board = nullptr;
      const std::size_t close = line.find(']');
      if (close == std::string::npos) continue;
      const std::string header = Trimmed(line.substr(1, close - 1));
      // The size test comes first because header[5] is read: "[Board]" has only 5 characters. The
      // blank after the word refuses "[Boarding X]".
      if (header.size() < 6 || strncasecmp(header.c_str(), "board", 5) != 0 || (header[5] != ' ' && header[5] != '\t'))
        continue;
      const std::string tag = Trimmed(header.substr(6));
      if (tag.empty() || tag.find_first_of("[] ") != std::string::npos) continue;
      boards.push_back(BoardEntry{});
      // push_back may move the entries, so the pointer is taken anew after each one.
      board = &boards.back();
      board->tag = tag;
      continue;
    }
    // Only the first "=" splits the line, so a secret may hold more of them.
    const std::size_t eq = line.find('=');
    if (board == nullptr || eq == std::string::npos) continue;
    const std::string key = Trimmed(line.substr(0, eq));
    const std::string value = Trimmed(line.substr(eq + 1));
    if (strcasecmp(key.c_str(), "Name") == 0) {
      board->name = value;
    } else if (strcasecmp(key.c_str(), "Secret") == 0) {
      board->secret = value;
    } else if (strcasecmp(key.c_str(), "Proof") == 0) {
      board->proofText = value;
      board->proof = strcasecmp(value.c_str(), "secret") == 0    ? BoardProof::Secret
                     : strcasecmp(value.c_str(), "address") == 0 ? BoardProof::Address
                     : strcasecmp(value.c_str(), "ssh") == 0     ? BoardProof::Ssh
                                                                 : BoardProof::Unknown;
    } else if (strcasecmp(key.c_str(), "Account") == 0) {
      board->account = value;
    } else if (strcasecmp(key.c_str(), "Allow") == 0) {
      AddAllowed(*board, value);
    } else if (strcasecmp(key.c_str(), "Minutes") == 0) {
      const int32_t minutes = ParseLongint(value);
      // A value that is no positive number leaves `minutes` as it was; while it is unset,
      // BoardLogIn does not touch DoorTimeLimit.
      if (minutes != kNoNumber && minutes > 0) board->minutes = minutes;
    }
  }
  return boards;
}

std::vector<BoardEntry> ReadBoardsIni(std::string& problem) {
  // As OpenSSH treats a key file: secrets others could read are none.
  struct stat st {};
  // The mask covers the group's and others' bits: 0640 is refused, 0600 passes. When stat fails
  // the code goes on, so that ReadWholeFile gives the reason.
  if (::stat(kBoardsIniName, &st) == 0 && (st.st_mode & 077) != 0) {
    problem = "\"" + std::string(kBoardsIniName) + "\" may be read or written by others than the door's user";
    return {};
  }
  std::string bytes;
  FileFailure failure;
  switch (ReadWholeFile(kBoardsIniName, kBoardsIniLimit, bytes, failure)) {
    case WholeRead::Missing: problem = "there is no \"" + std::string(kBoardsIniName) + "\""; return {};
    case WholeRead::Failed: problem = failure.Text(); return {};
    case WholeRead::Read: break;
  }
  return ParseBoardsIni(bytes);
}

const BoardEntry* FindBoard(const std::vector<BoardEntry>& boards, const std::string& tag) {
  // Of two sections with the same tag the first wins. The pointer leads into `boards` and lasts
  // only as long as that vector stays unchanged.
  for (const BoardEntry& board : boards)
    if (strcasecmp(board.tag.c_str(), tag.c_str()) == 0) return &board;
  return nullptr;
}

bool SecretMatches(const std::string& secret, const std::string& given) {
  // sodium_init returns 1 when it has already run, so only a negative result is a failure. The
  // length test also keeps a board without Secret= from matching an empty user name.
  if (sodium_init() < 0 || secret.size() < kBoardSecretMin) return false;
  unsigned char a[crypto_generichash_BYTES], b[crypto_generichash_BYTES];
  crypto_generichash(a, sizeof a, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), nullptr, 0);
  crypto_generichash(b, sizeof b, reinterpret_cast<const unsigned char*>(given.data()), given.size(), nullptr, 0);
  return sodium_memcmp(a, b, sizeof a) == 0;
}
