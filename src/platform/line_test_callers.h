// The caller's end of the lines the serial device runs over, for the line
// tests: a socket pair (the device gets one end as "socket:<fd>"), and a
// pseudo-terminal pair (the device opens the slave side as COM1).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace line_test {

using namespace std::chrono_literals;

// Long enough for any wait to end on a loaded machine; no test takes it
// unless something is wrong.
constexpr auto kPatience = 10s;

inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A byte pattern that shows a lost, doubled or swapped byte.
inline std::string Pattern(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>((i * 7 + i / 251) % 256));
  return text;
}

inline std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  return all;
}

// Reads from `fd` until `count` bytes came, or nothing came for `quiet`.
inline std::string ReadFrom(int fd, size_t count, std::chrono::milliseconds quiet) {
  std::string got;
  char buffer[65536];
  while (got.size() < count) {
    pollfd line{fd, POLLIN, 0};
    if (poll(&line, 1, static_cast<int>(quiet.count())) <= 0) break;
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Hands the device `text` from `from` on until it refuses a byte; returns
// where it stopped.
template <typename Device>
size_t SendUntilRefused(Device& device, const std::string& text, size_t from = 0) {
  while (from < text.size() && device.TrySend(static_cast<uint8_t>(text[from]))) ++from;
  return from;
}

// What the device received, `count` bytes, or fewer if nothing more came.
template <typename Device>
std::string ReceiveAll(Device& device, size_t count) {
  std::string got;
  while (got.size() < count) {
    if (!WaitFor([&] { return device.CharacterWaiting(); })) break;
    got.push_back(static_cast<char>(device.Receive()));
  }
  return got;
}

// The caller's end of a connection.
class Peer {
 public:
  explicit Peer(int fd = -1) : fd_(fd) {}
  ~Peer() { Close(); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  void Adopt(int fd) { fd_ = fd; }
  int fd() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      ASSERT_GT(n, 0);
      done += static_cast<size_t>(n);
    }
  }

  std::string Read(size_t count, std::chrono::milliseconds quiet = 2000ms) { return ReadFrom(fd_, count, quiet); }

 private:
  int fd_;
};

// The caller's end of a pseudo-terminal pair.
class PtyCaller {
 public:
  PtyCaller() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    char name[128] = {};
    EXPECT_EQ(ptsname_r(master_, name, sizeof name), 0);
    slaveName_ = name;
  }
  ~PtyCaller() { HangUp(); }
  PtyCaller(const PtyCaller&) = delete;
  PtyCaller& operator=(const PtyCaller&) = delete;

  const std::string& SlaveName() const { return slaveName_; }
  int Master() const { return master_; }

  void HangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  void Type(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<size_t>(n);
    }
  }

  std::string Read(size_t count, std::chrono::milliseconds quiet = 2000ms) { return ReadFrom(master_, count, quiet); }

  // The slave side's line settings, as the device left them.
  termios Settings() const {
    termios line{};
    EXPECT_EQ(tcgetattr(master_, &line), 0);
    return line;
  }

 private:
  int master_ = -1;
  std::string slaveName_;
};

}  // namespace line_test
