// The caller's line on Linux: a terminal device, either a real serial port
// or the slave side of a pseudo-terminal pair through which the board (or a
// test) connects the caller. The descriptor is non-blocking, so only the two
// operations that are meant to wait (Receive and WaitUntilSent) ever do, and
// they wait in poll, looking at the line again every few hundred
// milliseconds, so that a caller who has gone never leaves them stuck.
//
// Once the line is known to be gone (hang-up, the other side closed, the
// device unplugged) the device behaves like a modem without carrier: the
// carrier reads as lost, sends are taken and go nowhere, nothing is waiting
// to be read and no wait waits.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix_platform.h"

namespace platform {
namespace {

// The longest a waiting operation sleeps before it looks at the line again.
constexpr int kWaitSliceMs = 200;

constexpr short kLineGoneEvents = POLLHUP | POLLERR | POLLNVAL;

// COM port n: the device named by QUABBLER_COM<n>, else the n-th serial port.
std::string DevicePath(int port) {
  const std::string variable = "QUABBLER_COM" + std::to_string(port);
  const char* named = std::getenv(variable.c_str());
  if (named != nullptr && *named != '\0') return named;
  return "/dev/ttyS" + std::to_string(port - 1);
}

speed_t SpeedFor(long baud) {
  switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    default: return B38400;
  }
}

class TerminalSerial final : public PosixSerialDevice {
 public:
  TerminalSerial() = default;
  TerminalSerial(const TerminalSerial&) = delete;
  TerminalSerial& operator=(const TerminalSerial&) = delete;
  ~TerminalSerial() override { Deinitialize(); }

  bool Initialize(int port) override;
  void SetRate(long baud) override;
  bool TrySend(uint8_t ch) override;
  void WaitUntilSent() override;
  bool CharacterWaiting() override;
  uint8_t Receive() override;
  bool Carrier() override;
  void PurgeInput() override;
  void LowerDtr() override;
  void Deinitialize() override;
  // A line that is gone would only ever report its hang-up, and an idle
  // loop polling it would then spin: it is no longer offered.
  int InputDescriptor() const override { return fd_ >= 0 && !gone_ ? fd_ : -1; }

 private:
  enum class ReadResult { Byte, Nothing, Gone };
  ReadResult ReadOne(uint8_t& ch);
  // Polls for `events` up to `timeoutMs`; false (and the line marked gone)
  // when the device reports a hang-up or an error.
  bool PollLine(short events, int timeoutMs, short& revents);
  bool ModemCarrier();

  int fd_ = -1;
  termios found_{};          // the line's settings as found, put back at the end
  bool modemLines_ = false;  // false for a pseudo-terminal
  bool gone_ = false;
  bool lookAheadFull_ = false;
  uint8_t lookAhead_ = 0;
};

bool TerminalSerial::Initialize(int port) {
  Deinitialize();
  if (port < 1) return false;
  const std::string path = DevicePath(port);
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios line{};
  if (!isatty(fd) || tcgetattr(fd, &line) != 0) {
    close(fd);
    return false;
  }
  found_ = line;
  cfmakeraw(&line);
  line.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CLOCAL);
  line.c_cflag |= CS8 | CREAD;
  // One byte at least, no timer: a non-blocking read with nothing waiting
  // then says EAGAIN, and 0 only ever means the line has hung up.
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &line) != 0) {
    close(fd);
    return false;
  }
  int bits = 0;
  modemLines_ = ioctl(fd, TIOCMGET, &bits) == 0;
  fd_ = fd;
  gone_ = false;
  lookAheadFull_ = false;
  return true;
}

void TerminalSerial::SetRate(long baud) {
  if (fd_ < 0) return;
  termios line{};
  if (tcgetattr(fd_, &line) != 0) return;
  cfsetispeed(&line, SpeedFor(baud));
  cfsetospeed(&line, SpeedFor(baud));
  tcsetattr(fd_, TCSANOW, &line);
}

bool TerminalSerial::TrySend(uint8_t ch) {
  if (fd_ < 0 || gone_) return true;
  for (;;) {
    const ssize_t written = write(fd_, &ch, 1);
    if (written == 1) return true;
    if (written < 0 && errno == EINTR) continue;
    if (written == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return false;
    gone_ = true;
    return true;
  }
}

void TerminalSerial::WaitUntilSent() {
  if (fd_ < 0 || gone_) return;
  // Room in the device first: on a pseudo-terminal whose reader has stopped
  // this is the only wait there is, since tcdrain returns at once there.
  for (;;) {
    short revents = 0;
    if (!PollLine(POLLOUT, kWaitSliceMs, revents)) return;
    if (revents & POLLOUT) break;
    if (!Carrier()) return;
  }
  if (tcdrain(fd_) != 0 && errno != EINTR) gone_ = true;
}

TerminalSerial::ReadResult TerminalSerial::ReadOne(uint8_t& ch) {
  for (;;) {
    const ssize_t got = read(fd_, &ch, 1);
    if (got == 1) return ReadResult::Byte;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadResult::Nothing;
    gone_ = true;  // end of input, EIO after a hang-up, or the device vanished
    return ReadResult::Gone;
  }
}

bool TerminalSerial::CharacterWaiting() {
  if (lookAheadFull_) return true;
  // A line that is gone may still be read: bytes it delivered before the
  // hang-up are the caller's too.
  if (fd_ < 0) return false;
  if (ReadOne(lookAhead_) != ReadResult::Byte) return false;
  lookAheadFull_ = true;
  return true;
}

uint8_t TerminalSerial::Receive() {
  if (lookAheadFull_) {
    lookAheadFull_ = false;
    return lookAhead_;
  }
  if (fd_ < 0) return 0;
  for (;;) {
    uint8_t ch = 0;
    const ReadResult result = ReadOne(ch);
    if (result == ReadResult::Byte) return ch;
    if (result == ReadResult::Gone) return 0;
    short revents = 0;
    if (!PollLine(POLLIN, kWaitSliceMs, revents)) {
      // Whatever arrived before the hang-up is still the caller's.
      return ReadOne(ch) == ReadResult::Byte ? ch : 0;
    }
    if (revents == 0 && !Carrier()) return 0;
  }
}

bool TerminalSerial::PollLine(short events, int timeoutMs, short& revents) {
  pollfd line{fd_, events, 0};
  const int ready = poll(&line, 1, timeoutMs);
  revents = 0;
  if (ready < 0) {
    if (errno == EINTR) return true;  // looked at again by the caller's loop
    gone_ = true;
    return false;
  }
  revents = line.revents;
  if (revents & kLineGoneEvents) {
    gone_ = true;
    return false;
  }
  return true;
}

bool TerminalSerial::ModemCarrier() {
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) {
    gone_ = true;  // EIO once the line has been hung up
    return false;
  }
  return (bits & TIOCM_CAR) != 0;
}

bool TerminalSerial::Carrier() {
  if (fd_ < 0 || gone_) return false;
  short revents = 0;
  if (!PollLine(0, 0, revents)) return false;
  // Without modem lines (a pseudo-terminal) the carrier is there until the
  // other side hangs up, which the poll above has just looked for.
  return modemLines_ ? ModemCarrier() : true;
}

void TerminalSerial::PurgeInput() {
  lookAheadFull_ = false;
  if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
}

void TerminalSerial::LowerDtr() {
  if (fd_ < 0) return;
  int bits = TIOCM_DTR;
  ioctl(fd_, TIOCMBIC, &bits);  // fails harmlessly where there is no DTR
}

void TerminalSerial::Deinitialize() {
  if (fd_ < 0) return;
  if (!gone_) tcsetattr(fd_, TCSANOW, &found_);
  close(fd_);
  fd_ = -1;
  gone_ = false;
  lookAheadFull_ = false;
  modemLines_ = false;
}

}  // namespace

std::unique_ptr<PosixSerialDevice> MakeSerialDevice() { return std::make_unique<TerminalSerial>(); }

}  // namespace platform
