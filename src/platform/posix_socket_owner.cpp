/*
 * Finds the account behind a loopback connection by reading both addresses of the connected
 * socket, spelling them as the kernel's tables do, and looking up the row whose ends are the same
 * two the other way round. Each end may have an IPv4 and a mapped IPv6 spelling, because either
 * table may list the connection. One row scan serves both the live files and a table passed as
 * text. A step that fails gives no value or an empty string, and PeerAccountOf then stops there.
 */
#include "platform/posix_socket_owner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {

namespace {

// Lines past this many are not looked at (a busy machine's table is read
// line by line, never held whole).
constexpr int kTableLinesMax = 1 << 20;

std::string HexWords(const uint8_t* bytes, std::size_t words) {
  std::string text;
  for (std::size_t i = 0; i < words; ++i) {
    uint32_t word = 0;
    std::memcpy(&word, bytes + 4 * i, 4);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", word);
    text += hex;
  }
  return text;
}

// Unlike the address, the port is put into host order first, so port 513 is 0201 on every machine.
std::string HexPort(uint16_t networkPort) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "%04X", ntohs(networkPort));
  return hex;
}

// An end as both tables may spell it: IPv4 (tcp) and, for an IPv4 or
// mapped address, its mapped IPv6 form (tcp6).
struct Spellings {
  TcpEnd v4, v6;
  bool hasV4 = false;
};

bool SpellingsOf(const sockaddr_storage& address, Spellings& out) {
  // Zeros followed by two FF bytes are the prefix of a mapped address; the IPv4 address fills the
  // last four bytes.
  uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    std::memcpy(mapped + 12, &in.sin_addr, 4);
    out.v4 = {HexWords(mapped + 12, 1), HexPort(in.sin_port)};
    out.v6 = {HexWords(mapped, 4), out.v4.port};
    out.hasV4 = true;
    return true;
  }
  if (address.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
    out.v6 = {HexWords(in6.sin6_addr.s6_addr, 4), HexPort(in6.sin6_port)};
    out.hasV4 = IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr);
    if (out.hasV4) out.v4 = {HexWords(in6.sin6_addr.s6_addr + 12, 1), out.v6.port};
    return true;
  }
  return false;
}

// Only a connection from the loopback address can have come through
// sshd's forwarding on this machine; no other is looked up.
bool IsLoopback(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr) >> 24) == 127;
  if (address.ss_family != AF_INET6) return false;
  const in6_addr& in6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
  return IN6_IS_ADDR_LOOPBACK(&in6) || (IN6_IS_ADDR_V4MAPPED(&in6) && in6.s6_addr[12] == 127);
}

std::optional<uint32_t> OwnerIn(std::istream& lines, const TcpEnd& local, const TcpEnd& remote) {
  const std::string wantLocal = local.address + ":" + local.port;
  const std::string wantRemote = remote.address + ":" + remote.port;
  std::string line;
  std::getline(lines, line);  // the heading
  for (int count = 0; count < kTableLinesMax && std::getline(lines, line); ++count) {
    std::istringstream fields(line);
    std::string slot, localEnd, remoteEnd, state, queues, timer, retransmits, uid;
    // A row with fewer than eight fields is skipped and does not end the scan. The queue and timer
    // pairs are each joined by a colon, so they read as one field and the uid is the eighth.
    if (!(fields >> slot >> localEnd >> remoteEnd >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (strcasecmp(localEnd.c_str(), wantLocal.c_str()) != 0 || strcasecmp(remoteEnd.c_str(), wantRemote.c_str()) != 0)
      continue;
    // Ten digits at most keep stoull from throwing; ten digits can still pass 32 bits
    // (4294967296), hence the range check after it.
    if (uid.empty() || uid.size() > 10 || uid.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const unsigned long long id = std::stoull(uid);
    if (id > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(id);
  }
  return std::nullopt;
}

std::optional<uint32_t> OwnerInFile(const char* path, const TcpEnd& local, const TcpEnd& remote) {
  // A file that cannot be opened leaves the stream failed, so no row is read and the result is
  // empty.
  std::ifstream in(path);
  return OwnerIn(in, local, remote);
}

}  // namespace

std::optional<uint32_t> SocketOwnerIn(const std::string& table, const TcpEnd& local, const TcpEnd& remote) {
  std::istringstream lines(table);
  return OwnerIn(lines, local, remote);
}

std::string PeerAccountOf(int fd) {
  sockaddr_storage own{}, peer{};
  socklen_t ownLength = sizeof own, peerLength = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
    return std::string();
  if (!IsLoopback(peer)) return std::string();
  Spellings ownEnd, peerEnd;
  if (!SpellingsOf(own, ownEnd) || !SpellingsOf(peer, peerEnd)) return std::string();
  // The other end's local address is our peer, its remote address us.
  std::optional<uint32_t> uid;
  if (peerEnd.hasV4 && ownEnd.hasV4) uid = OwnerInFile("/proc/net/tcp", peerEnd.v4, ownEnd.v4);
  // Tests for a missing row, not for uid 0, which is a valid owner. An IPv4 connection made
  // through an IPv6 socket is found here, under its mapped spelling.
  if (!uid) uid = OwnerInFile("/proc/net/tcp6", peerEnd.v6, ownEnd.v6);
  if (!uid) return std::string();
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user id without an account gives 0 with a null result, so both are tested. The name points
  // into `buffer` and is copied into the returned string before that goes away.
  if (getpwuid_r(*uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::string();
  return found->pw_name;
}

}  // namespace platform
