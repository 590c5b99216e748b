// Lines over terminals and the standard streams: a serial port or the slave
// side of a pseudo-terminal pair named as a device, or the program's own
// standard input and output, which a board connects to the caller through a
// pseudo-terminal (cooked and echoing until the door makes it raw), a pipe
// or a socket.
//
// Descriptors are never switched to blocking reads or writes: a device is
// opened non-blocking; the standard streams are opened afresh through
// /proc/self/fd, so that the board's own descriptors keep their flags, and
// only where that is impossible are their flags changed, and put back.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix_crash_restore.h"
#include "platform/posix_line.h"

namespace platform {
namespace {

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

LineTransport::Io Outcome(ssize_t count, std::size_t& done) {
  if (count > 0) {
    done = static_cast<std::size_t>(count);
    return LineTransport::Io::Done;
  }
  done = 0;
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return LineTransport::Io::WouldBlock;
  // End of input, EIO after a hang-up, EPIPE, ECONNRESET, a vanished device.
  return LineTransport::Io::Gone;
}

// One direction of the standard streams, made non-blocking for the program
// alone where it can be.
class StreamEnd {
 public:
  StreamEnd() = default;
  StreamEnd(const StreamEnd&) = delete;
  StreamEnd& operator=(const StreamEnd&) = delete;
  ~StreamEnd() {
    Restore();
    if (own_) close(fd_);
  }

  bool Open(int fd, int access) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    socket_ = S_ISSOCK(st.st_mode);
    // Sockets take MSG_DONTWAIT on every call and need nothing changed; a
    // plain file never blocks (and opened afresh would be written from its
    // start).
    if (socket_ || S_ISREG(st.st_mode)) {
      fd_ = fd;
      return true;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int own = open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
      fd_ = own;
      own_ = true;
      return true;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    if (!(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    fd_ = fd;
    foundFlags_ = flags;
    crashSlot_ = RememberForCrash({fd_, nullptr, 0, nullptr, foundFlags_});
    return true;
  }

  int fd() const { return fd_; }
  bool socket() const { return socket_; }

  void Restore() {
    ForgetForCrash(crashSlot_);
    crashSlot_ = -1;
    if (foundFlags_ >= 0) fcntl(fd_, F_SETFL, foundFlags_);
    foundFlags_ = -1;
  }

 private:
  int fd_ = -1;
  bool own_ = false;
  bool socket_ = false;
  int foundFlags_ = -1;  // the flags to put back, when they were changed
  int crashSlot_ = -1;
};

// The settings of a terminal as found, made raw (eight bits, no echo, no
// line editing, no signals, no output processing) until put back, by the
// program's exit or by a crash.
class RawMode {
 public:
  RawMode() = default;
  RawMode(const RawMode&) = delete;  // a crash restores from `found_` where it is
  RawMode& operator=(const RawMode&) = delete;

  // A serial device is set to eight data bits, no parity, one stop bit, the
  // receiver on and the modem lines heeded; any other terminal keeps its
  // framing.
  enum class Line : uint8_t { Terminal, SerialDevice };

  bool Enter(int fd, Line kind) {
    termios line{};
    if (tcgetattr(fd, &line) != 0) return false;
    fd_ = fd;
    found_ = line;
    cfmakeraw(&line);
    if (kind == Line::SerialDevice) {
      line.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CLOCAL);
      line.c_cflag |= CS8 | CREAD;
    }
    // One byte at least, no timer: a non-blocking read with nothing waiting
    // then says EAGAIN, and 0 only ever means the line has hung up.
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &line) != 0) return false;
    entered_ = true;
    crashSlot_ = RememberForCrash({fd_, nullptr, 0, &found_, -1});
    return true;
  }
  void Leave() {
    ForgetForCrash(crashSlot_);
    crashSlot_ = -1;
    if (entered_) tcsetattr(fd_, TCSANOW, &found_);
    entered_ = false;
  }
  bool entered() const { return entered_; }

 private:
  int fd_ = -1;
  termios found_{};
  bool entered_ = false;
  int crashSlot_ = -1;
};

bool HasModemLines(int fd) {
  int bits = 0;
  return ioctl(fd, TIOCMGET, &bits) == 0;
}

// DCD of a line with modem lines; `gone` when they cannot be read (EIO once
// the line has been hung up).
bool ReadCarrier(int fd, bool& gone) {
  int bits = 0;
  if (ioctl(fd, TIOCMGET, &bits) != 0) {
    gone = true;
    return false;
  }
  return (bits & TIOCM_CAR) != 0;
}

// --- A terminal device -------------------------------------------------------

class DeviceLine final : public LineTransport {
 public:
  ~DeviceLine() override {
    // A line that has hung up cannot be set any more; its settings went
    // with the caller.
    Restore();
    if (fd_ >= 0) close(fd_);
  }

  bool Open(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 || !isatty(fd_)) return false;
    if (!raw_.Enter(fd_, RawMode::Line::SerialDevice)) return false;
    modemLines_ = HasModemLines(fd_);
    return true;
  }

  Io Read(uint8_t* buffer, std::size_t size, std::size_t& got) override {
    return Outcome(read(fd_, buffer, size), got);
  }
  Io Write(const uint8_t* data, std::size_t size, std::size_t& written) override {
    const ssize_t count = write(fd_, data, size);
    // A terminal that takes nothing is full, not gone.
    if (count == 0) {
      written = 0;
      return Io::WouldBlock;
    }
    return Outcome(count, written);
  }
  int InputFd() const override { return fd_; }
  int OutputFd() const override { return fd_; }

  bool CarrierDetect(bool& gone) override {
    // Without modem lines (a pseudo-terminal) the carrier is there until the
    // other side hangs up, which the device's poll looks for.
    return modemLines_ ? ReadCarrier(fd_, gone) : true;
  }
  void SetRate(long baud) override {
    termios line{};
    if (tcgetattr(fd_, &line) != 0) return;
    cfsetispeed(&line, SpeedFor(baud));
    cfsetospeed(&line, SpeedFor(baud));
    tcsetattr(fd_, TCSANOW, &line);
  }
  bool Drain() override { return tcdrain(fd_) == 0 || errno == EINTR; }
  void DiscardInput() override { tcflush(fd_, TCIFLUSH); }
  void HangUp() override {
    int bits = TIOCM_DTR;
    ioctl(fd_, TIOCMBIC, &bits);  // fails harmlessly where there is no DTR
  }
  void Restore() override { raw_.Leave(); }

 private:
  int fd_ = -1;
  RawMode raw_;
  bool modemLines_ = false;
};

// --- The standard streams ------------------------------------------------------

class StdioLine final : public LineTransport {
 public:
  ~StdioLine() override { Restore(); }

  bool Open() {
    if (!in_.Open(STDIN_FILENO, O_RDONLY) || !out_.Open(STDOUT_FILENO, O_WRONLY)) return false;
    // The caller's terminal, if the board gave one: raw from here on. Output
    // on another terminal than input is made raw as well.
    if (isatty(STDIN_FILENO)) {
      inModem_ = HasModemLines(STDIN_FILENO);
      if (!inRaw_.Enter(STDIN_FILENO, RawMode::Line::Terminal)) return false;
    }
    if (isatty(STDOUT_FILENO) && !SameTerminal(STDIN_FILENO, STDOUT_FILENO) &&
        !outRaw_.Enter(STDOUT_FILENO, RawMode::Line::Terminal))
      return false;
    return true;
  }

  Io Read(uint8_t* buffer, std::size_t size, std::size_t& got) override {
    if (in_.socket()) return Outcome(recv(in_.fd(), buffer, size, MSG_DONTWAIT), got);
    return Outcome(read(in_.fd(), buffer, size), got);
  }
  Io Write(const uint8_t* data, std::size_t size, std::size_t& written) override {
    const ssize_t count = out_.socket() ? send(out_.fd(), data, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                                        : write(out_.fd(), data, size);
    if (count == 0) {
      written = 0;
      return Io::WouldBlock;
    }
    return Outcome(count, written);
  }
  int InputFd() const override { return in_.fd(); }
  int OutputFd() const override { return out_.fd(); }
  short ExtraHangUpEvents() const override { return in_.socket() ? POLLRDHUP : 0; }

  bool CarrierDetect(bool& gone) override { return inModem_ ? ReadCarrier(STDIN_FILENO, gone) : true; }
  bool Drain() override {
    if (!isatty(STDOUT_FILENO)) return true;
    return tcdrain(STDOUT_FILENO) == 0 || errno == EINTR;
  }
  void DiscardInput() override {
    if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
  }
  void HangUp() override {
    if (inModem_) {
      int bits = TIOCM_DTR;
      ioctl(STDIN_FILENO, TIOCMBIC, &bits);
    } else if (in_.socket()) {
      shutdown(in_.fd(), SHUT_RDWR);
    }
  }
  void Restore() override {
    outRaw_.Leave();
    inRaw_.Leave();
    in_.Restore();
    out_.Restore();
  }

 private:
  static bool SameTerminal(int a, int b) {
    struct stat sa {}, sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
  }

  StreamEnd in_;
  StreamEnd out_;
  RawMode inRaw_;
  RawMode outRaw_;
  bool inModem_ = false;
};

}  // namespace

std::unique_ptr<LineTransport> OpenDeviceLine(const std::string& path) {
  auto line = std::make_unique<DeviceLine>();
  if (!line->Open(path)) return nullptr;
  return line;
}

std::unique_ptr<LineTransport> OpenStdioLine() {
  auto line = std::make_unique<StdioLine>();
  if (!line->Open()) return nullptr;
  return line;
}

}  // namespace platform
