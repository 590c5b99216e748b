// Which local account opened the other end of a connection that comes from
// this machine: the kernel lists every TCP socket with its owner's user id
// (/proc/net/tcp and tcp6), and the other end of an accepted connection is
// the socket whose local address is this one's peer and whose remote
// address is this one's own. sshd opens the connection of a forwarding
// (direct-tcpip) in the session's process, as the account that logged in,
// so a board's calls through its own SSH account are told by that account.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The two ends of a TCP connection as the kernel's tables spell them:
// the address in hex as the kernel prints it (each 32-bit word in the
// machine's own byte order), the port in hex.
struct TcpEnd {
  std::string address;
  std::string port;
};

// The user id of the socket in `table` (the text of /proc/net/tcp or tcp6)
// whose local end is `local` and remote end `remote`; nothing when none is.
std::optional<uint32_t> SocketOwnerIn(const std::string& table, const TcpEnd& local, const TcpEnd& remote);

// The account name of the local process that opened the other end of
// socket `fd`; empty when that end is not on this machine or cannot be
// told (no /proc, another network namespace).
std::string PeerAccountOf(int fd);

}  // namespace platform
