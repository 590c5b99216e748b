// The serial device over real pseudo-terminal pairs, as only a terminal line
// behaves: the test holds the master side (the caller), the device opens the
// slave side as COM1. What every line does alike is in
// posix_line_contract_test.cpp.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/line_test_callers.h"
#include "platform/posix_line.h"
#include "platform/posix_platform.h"

namespace {

using namespace std::chrono_literals;
using platform::PosixSerialDevice;

using Caller = line_test::PtyCaller;

class PosixSerialTest : public ::testing::Test {
 protected:
  PosixSerialTest() : device(platform::MakeSerialDevice()) {
    unsetenv("QUABBLER_COM2");
    setenv("QUABBLER_COM1", caller.SlaveName().c_str(), 1);
  }
  ~PosixSerialTest() override {
    device->Deinitialize();
    unsetenv("QUABBLER_COM1");
  }

  void Open() { ASSERT_TRUE(device->Initialize(1)); }

  Caller caller;
  std::unique_ptr<PosixSerialDevice> device;
};

TEST_F(PosixSerialTest, OpensTheNamedTerminalAsARawEightNoneOneLine) {
  Open();
  EXPECT_GE(device->InputDescriptor(), 0);
  device->SetRate(19200);
  termios line = caller.Settings();
  EXPECT_EQ(cfgetospeed(&line), B19200);
  EXPECT_EQ(cfgetispeed(&line), B19200);
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CLOCAL), 0u);
  EXPECT_NE(line.c_cflag & CREAD, 0u);
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(line.c_oflag & OPOST, 0u);
  EXPECT_EQ(line.c_iflag & (IXON | ICRNL | ISTRIP), 0u);

  // Rates outside the table get the fastest one.
  for (const auto& [baud, speed] : std::vector<std::pair<long, speed_t>>{
           {300, B300}, {2400, B2400}, {9600, B9600}, {38400, B38400}, {57600, B38400}, {0, B38400}}) {
    device->SetRate(baud);
    line = caller.Settings();
    EXPECT_EQ(cfgetospeed(&line), speed) << baud;
  }
}

TEST_F(PosixSerialTest, PortNumberChoosesTheVariable) {
  unsetenv("QUABBLER_COM1");
  setenv("QUABBLER_COM2", caller.SlaveName().c_str(), 1);
  EXPECT_TRUE(device->Initialize(2));
  EXPECT_TRUE(device->TrySend('2'));
  device->SendGathered();  // what was gathered goes out as the program sleeps
  EXPECT_EQ(caller.Read(1), "2");
  EXPECT_FALSE(device->Initialize(0));
  EXPECT_EQ(device->InputDescriptor(), -1);
  unsetenv("QUABBLER_COM2");
}

TEST_F(PosixSerialTest, ALineOpenedAndClosedBeforeStillHasItsCarrier) {
  // A board (or the end-to-end harness) may open the slave side itself and
  // close it again before the door starts.
  const int earlier = open(caller.SlaveName().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(earlier, 0);
  close(earlier);
  Open();
  EXPECT_TRUE(device->Carrier());
  EXPECT_TRUE(device->TrySend('c'));
  device->SendGathered();  // what was gathered goes out as the program sleeps
  EXPECT_EQ(caller.Read(1), "c");
  caller.Type("k");
  EXPECT_EQ(device->Receive(), 'k');
}

TEST_F(PosixSerialTest, WhatIsNotATerminalFailsToOpen) {
  char file[] = "/tmp/quabbler-serial-XXXXXX";
  const int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  close(fd);
  for (const std::string& path : {std::string(file), std::string("/dev/null"), std::string("/tmp"),
                                 std::string("/nonexistent/ttyS0")}) {
    setenv("QUABBLER_COM1", path.c_str(), 1);
    EXPECT_FALSE(device->Initialize(1)) << path;
    EXPECT_EQ(device->InputDescriptor(), -1) << path;
    EXPECT_FALSE(device->Carrier()) << path;
  }
  unlink(file);
}

// The sysop reads which line failed and what the system said.
TEST_F(PosixSerialTest, AFailedOpenTellsTheLineAndTheSystemsError) {
  const struct {
    std::string line;
    std::string text;
  } cases[] = {
      {"/nonexistent/ttyS0", "QUABBLER_COM1=\"/nonexistent/ttyS0\" cannot be opened: No such file or directory"},
      {"/tmp", "QUABBLER_COM1=\"/tmp\" cannot be opened: Is a directory"},
      {"/dev/null", "QUABBLER_COM1=\"/dev/null\" cannot be opened: Inappropriate ioctl for device"},
  };
  for (const auto& c : cases) {
    setenv("QUABBLER_COM1", c.line.c_str(), 1);
    EXPECT_FALSE(device->Initialize(1)) << c.line;
    EXPECT_EQ(device->InitializeProblem(), c.text);
  }
  // A board's port where nobody listens: the connection's own error, not
  // the non-blocking connect's "in progress".
  const int unused = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(unused, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(unused, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string refused = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  setenv("QUABBLER_COM1", refused.c_str(), 1);
  EXPECT_FALSE(device->Initialize(1));
  EXPECT_EQ(device->InitializeProblem(), "QUABBLER_COM1=\"" + refused + "\" cannot be opened: Connection refused");
  close(unused);
  setenv("QUABBLER_COM1", caller.SlaveName().c_str(), 1);
  Open();
  EXPECT_EQ(device->InitializeProblem(), "");
}

// A port without a line, or with one that cannot be understood or opened,
// says why and what to set: never the machine's own serial port by default.
TEST_F(PosixSerialTest, APortThatCannotBeOpenedSaysWhy) {
  struct Case {
    const char* setting;  // nullptr: QUABBLER_COM2 not set
    std::string problem;
  };
  const Case cases[] = {
      {nullptr,
       "COM2 has no line: QUABBLER_COM2 is not set. Set QUABBLER_COM2=stdio for a caller on the standard streams (a "
       "board's pseudo-terminal), socket:<fd> or tcp:<host>:<port> for a socket, or the device, "
       "QUABBLER_COM2=/dev/ttyS1 for a serial port"},
      {"", "COM2 has no line: QUABBLER_COM2 is not set. Set QUABBLER_COM2=stdio for a caller on the standard streams "
           "(a board's pseudo-terminal), socket:<fd> or tcp:<host>:<port> for a socket, or the device, "
           "QUABBLER_COM2=/dev/ttyS1 for a serial port"},
      {"socket:abc", "QUABBLER_COM2=\"socket:abc\" cannot be understood: a line is stdio, socket:<fd>, telnet:<fd>, "
                     "tcp:<host>:<port>, telnet-tcp:<host>:<port> or a device path"},
      {"tcp:localhost", "QUABBLER_COM2=\"tcp:localhost\" cannot be understood: a line is stdio, socket:<fd>, "
                        "telnet:<fd>, tcp:<host>:<port>, telnet-tcp:<host>:<port> or a device path"},
      {"/nonexistent/ttyS0", "QUABBLER_COM2=\"/nonexistent/ttyS0\" cannot be opened: No such file or directory"},
  };
  for (const Case& c : cases) {
    if (c.setting == nullptr) {
      unsetenv("QUABBLER_COM2");
    } else {
      setenv("QUABBLER_COM2", c.setting, 1);
    }
    EXPECT_FALSE(device->Initialize(2)) << c.problem;
    EXPECT_EQ(device->InitializeProblem(), c.problem);
  }
  unsetenv("QUABBLER_COM2");
  Open();
  EXPECT_EQ(device->InitializeProblem(), "");
}

TEST_F(PosixSerialTest, CloseGivesTheLineBackAsItWasFound) {
  const termios before = caller.Settings();
  Open();
  EXPECT_EQ(caller.Settings().c_lflag & ICANON, 0u);
  device->Deinitialize();
  EXPECT_EQ(device->InputDescriptor(), -1);
  const termios after = caller.Settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST_F(PosixSerialTest, LoweringDtrIsHarmlessWithoutModemLines) {
  Open();
  device->LowerDtr();
  EXPECT_TRUE(device->Carrier());
  EXPECT_TRUE(device->TrySend('d'));
  device->SendGathered();  // what was gathered goes out as the program sleeps
  EXPECT_EQ(caller.Read(1), "d");
}

}  // namespace
