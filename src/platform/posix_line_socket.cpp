// Lines over sockets: a connected socket the board leaves open for the
// program (its number in QUABBLER_COM<n> or the drop file), or a connection
// the program makes back to a port the board listens on for it.
//
// Every call carries MSG_DONTWAIT, so a full send buffer is a character not
// accepted, never a wait; the inherited socket is used through a duplicate,
// and its flags, which the board shares, stay as they are.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix_line.h"

namespace platform {
namespace {

// How long the program waits for the board to take its connection.
constexpr int kConnectTimeoutMs = 10000;

class SocketLine final : public LineTransport {
 public:
  explicit SocketLine(int fd) : fd_(fd) {}
  ~SocketLine() override { close(fd_); }

  Io Read(uint8_t* buffer, std::size_t size, std::size_t& got) override {
    const ssize_t count = recv(fd_, buffer, size, MSG_DONTWAIT);
    return Result(count, got);
  }
  Io Write(const uint8_t* data, std::size_t size, std::size_t& written) override {
    const ssize_t count = send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (count == 0) {
      written = 0;
      return Io::WouldBlock;
    }
    return Result(count, written);
  }
  int InputFd() const override { return fd_; }
  int OutputFd() const override { return fd_; }
  // The caller's side shut down: no more input will ever come.
  short ExtraHangUpEvents() const override { return POLLRDHUP; }
  void HangUp() override { shutdown(fd_, SHUT_RDWR); }

 private:
  static Io Result(ssize_t count, std::size_t& done) {
    done = count > 0 ? static_cast<std::size_t>(count) : 0;
    if (count > 0) return Io::Done;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Io::WouldBlock;
    return Io::Gone;  // end of input, EPIPE, ECONNRESET
  }

  int fd_;
};

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A connected socket to one of the addresses, or -1.
int ConnectTo(const addrinfo& address, int64_t deadline) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return -1;
  if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  // What the failure was stays in errno, for the sysop's reason line.
  for (;;) {
    const int64_t left = deadline - MonotonicMs();
    if (left <= 0) {
      errno = ETIMEDOUT;
      break;
    }
    pollfd pending{fd, POLLOUT, 0};
    const int ready = poll(&pending, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) {
      if (LineEndRequested()) break;
      continue;
    }
    if (ready <= 0) {
      errno = ETIMEDOUT;
      break;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return fd;
    if (error != 0) errno = error;
    break;
  }
  close(fd);
  return -1;
}

}  // namespace

std::string PeerAddressOf(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return std::string();
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
  } else if (peer.ss_family == AF_INET6) {
    const in6_addr& address = reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr;
    // An IPv4 caller on a dual-stack socket is named as IPv4.
    if (IN6_IS_ADDR_V4MAPPED(&address)) {
      inet_ntop(AF_INET, &address.s6_addr[12], text, sizeof text);
    } else {
      inet_ntop(AF_INET6, &address, text, sizeof text);
    }
  }
  return text;
}

std::string StandardStreamsPeerAddress() {
  const std::string peer = PeerAddressOf(STDIN_FILENO);
  if (!peer.empty()) return peer;
  const char* remote = std::getenv("REMOTE_ADDR");
  if (remote == nullptr || std::strlen(remote) >= INET6_ADDRSTRLEN) return std::string();
  // Parsed and written again: only a well-formed address reaches the log.
  char text[INET6_ADDRSTRLEN] = {};
  in6_addr v6{};
  in_addr v4{};
  if (inet_pton(AF_INET, remote, &v4) == 1) return inet_ntop(AF_INET, &v4, text, sizeof text);
  if (inet_pton(AF_INET6, remote, &v6) == 1) {
    if (IN6_IS_ADDR_V4MAPPED(&v6)) return inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
    return inet_ntop(AF_INET6, &v6, text, sizeof text);
  }
  return std::string();
}

std::unique_ptr<LineTransport> OpenSocketLine(int fd) {
  LineSpec socketForm;
  socketForm.kind = LineSpec::Kind::Socket;
  socketForm.fd = fd;
  if (!LineLooksUsable(socketForm)) return nullptr;
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (own < 0) return nullptr;
  return std::make_unique<SocketLine>(own);
}

std::unique_ptr<LineTransport> ConnectTcpLine(const std::string& host, const std::string& service) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return nullptr;
  const int64_t deadline = MonotonicMs() + kConnectTimeoutMs;
  int fd = -1;
  for (const addrinfo* address = found; address != nullptr && fd < 0; address = address->ai_next)
    fd = ConnectTo(*address, deadline);
  freeaddrinfo(found);
  if (fd < 0) return nullptr;
  return std::make_unique<SocketLine>(fd);
}

}  // namespace platform
