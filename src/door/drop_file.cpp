#include "door/drop_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>

#include "door/reason.h"
#include "door/text_file.h"
#include "platform/platform.h"
#include "util/options.h"
#include "util/text.h"

DropInfoRecord DropInfo;

namespace {

constexpr uint8_t kNoNode = 255;

// The COM port a drop file gives a caller who is on a socket or on the
// standard streams rather than on one of the board's ports.
constexpr uint8_t kLinePort = 1;

std::string lastProblem;

// Records why a reader failed, for DropFileProblem; always false.
bool Failed(const std::string& name, const std::string& why) {
  lastProblem = NamedReason(name, why);
  return false;
}

// Why the file could not be opened: the system's error, or what it is
// instead of a plain file.
std::string OpenProblem(int error) { return error != 0 ? std::strerror(error) : "not a plain file"; }

// Reads the lines of one drop file in order. After the first error every
// further read is without effect and `ok` stays false; a file shorter than
// expected gives empty lines and zeros.
class DropFileLines {
 public:
  explicit DropFileLines(const std::string& name) : name_(name) {
    errno = 0;
    ok_ = file_.Open(name);
    openError_ = ok_ ? 0 : errno;
    opened_ = ok_;
  }

  bool ok() const { return ok_; }
  // Records why the file could not be read as `format`; always false.
  bool Fail(const std::string& format) const {
    return Failed(name_, opened_ ? "not read as " + format + " (a word where a number belongs)" : OpenProblem(openError_));
  }
  const std::string& name() const { return name_; }

  std::string Text() {
    if (!ok_) return std::string();
    return file_.ReadLine(LineEnds::CrOrLf);
  }

  void SkipTexts(int count) {
    for (int i = 0; i < count; ++i) Text();
  }

  // A whole number: sign, decimal digits or "$" and hexadecimal digits.
  int32_t Number() {
    if (!ok_) return 0;
    const std::string word = file_.ReadWord();
    if (word.empty()) return 0;  // the end of the file reads as 0
    file_.SkipLine(LineEnds::CrOrLf);
    const int32_t value = ParseLongint(word);
    if (value == kNoNumber) ok_ = false;
    return ok_ ? value : 0;
  }

  // A decimal number that may carry a fraction or an exponent.
  double RealNumber() {
    if (!ok_) return 0;
    const std::string word = file_.ReadWord();
    if (word.empty()) return 0;
    file_.SkipLine(LineEnds::CrOrLf);
    double value = 0;
    if (!ParseReal(word, value)) ok_ = false;
    return ok_ ? value : 0;
  }

 private:
  static bool ParseReal(const std::string& word, double& value) {
    std::size_t i = 0;
    auto digits = [&] {
      const std::size_t start = i;
      while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i;
      return i - start;
    };
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < word.size() && word[i] == '.') {
      ++i;
      mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
      ++i;
      if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
      if (digits() == 0) return false;
    }
    if (i != word.size()) return false;
    // from_chars ignores the locale, so a German desktop still reads 1234.5.
    const std::size_t start = word[0] == '+' ? 1 : 0;
    const auto result = std::from_chars(word.data() + start, word.data() + word.size(), value);
    return result.ec == std::errc() && std::isfinite(value);
  }

  std::string name_;
  TextFileReader file_;
  bool ok_ = false;
  bool opened_ = false;
  int openError_ = 0;
};

// The port from a line such as COM1: (its fourth character is the digit).
// A line too short to hold one gives a local run.
uint8_t PortOfLine(const std::string& line) {
  if (line.size() < 4) return 0;
  return static_cast<uint8_t>(static_cast<uint8_t>(line[3]) - '0');
}

// A line without the blanks and tabs at its end, which some boards leave.
std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The line of a socket a drop file names. Boards that hand over the
// caller's telnet connection as it is, rather than one they have taken the
// telnet out of, say so with QUABBLER_DROP_SOCKET=telnet.
std::string SocketLine(int32_t handle) {
  const std::optional<std::string> kind = platform::Sys().Environment("QUABBLER_DROP_SOCKET");
  const bool telnet = kind && UpperCaseOf(*kind) == "TELNET";
  return (telnet ? "telnet:" : "socket:") + std::to_string(handle);
}

// Door.Sys line 1 of a board that passes the caller on the standard streams
// ("COM0:STDIO") or on a socket ("COM0:SOCKET<n>"): the line's kind, else
// empty. Capitals do not matter.
std::string LineOfDoorSysPort(const std::string& portLine) {
  const std::string port = UpperCaseOf(WithoutTrailingBlanks(portLine));
  if (port == "COM0:STDIO") return "stdio";
  const std::string socket = "COM0:SOCKET";
  if (port.compare(0, socket.size(), socket) == 0 && AllDigits(port.substr(socket.size())) &&
      port.size() - socket.size() <= 9)
    return SocketLine(static_cast<int32_t>(std::stol(port.substr(socket.size()))));
  return std::string();
}

// Hands a drop file's line to the platform for the port; false when the
// platform cannot use it (a socket handle that is not an open socket).
bool ClaimLine(const DropInfoRecord& info) {
  return info.Line.empty() || platform::Sys().SetLineOverride(info.Port, info.Line);
}

bool LineFailed(const std::string& name, const std::string& line) {
  return Failed(name, "its line " + line + " cannot be used");
}

std::string DirectoryPrefix(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

// The file a drop path names: the path itself when it is a plain file,
// otherwise the default name inside the directory it names.
std::string DropFileName(const std::string& path, const std::string& defaultName) {
  if (FileExists(path)) return path;
  return DirectoryPrefix(path) + defaultName;
}

// Seconds to whole minutes, halves away from zero; false when the result
// would not fit a longint.
bool MinutesOfSeconds(double seconds, int32_t& minutes) {
  const double rounded = std::round(seconds / 60.0);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return false;
  minutes = static_cast<int32_t>(rounded);
  return true;
}

}  // namespace

void ClearDropInfo() {
  DropInfo = DropInfoRecord{};
  lastProblem.clear();
}

std::string DropFileProblem() { return lastProblem; }

bool ReadDoorSys(const std::string& path) {
  DropFileLines lines(DropFileName(path, "Door.Sys"));
  DropInfoRecord info;
  const std::string portLine = lines.Text();  // 1: COM1:
  info.Line = LineOfDoorSysPort(portLine);
  info.Port = info.Line.empty() ? PortOfLine(portLine) : kLinePort;
  info.Baud = lines.Number();               // 2: rate
  lines.SkipTexts(1);                       // 3
  info.Node = static_cast<uint8_t>(lines.Number());  // 4: node
  lines.SkipTexts(5);                       // 5-9
  info.UserName = lines.Text();             // 10: full name
  lines.SkipTexts(8);                       // 11-18
  info.MinutesLeft = lines.Number();        // 19: minutes left
  if (!lines.ok()) return lines.Fail("Door.Sys");
  if (!ClaimLine(info)) return LineFailed(lines.name(), info.Line);
  DropInfo = info;
  return true;
}

bool ReadDorInfo(const std::string& path) {
  std::string name = path;
  if (!FileExists(path)) {
    name = DirectoryPrefix(path) + "DorInfo.Def";
    if (!FileExists(name)) name = DirectoryPrefix(path) + "DorInfo2.Def";
  }
  DropFileLines lines(name);
  DropInfoRecord info;
  lines.SkipTexts(3);                         // 1-3
  info.Port = PortOfLine(lines.Text());       // 4: COM1
  info.Baud = lines.Number();                 // 5: 2400 BAUD,N,8,1
  lines.SkipTexts(1);                         // 6
  const std::string first = lines.Text();     // 7
  const std::string last = lines.Text();      // 8
  info.UserName = CutText(first + " " + last);
  lines.SkipTexts(3);                         // 9-11
  info.MinutesLeft = lines.Number();          // 12: minutes left
  lines.Number();                             // 13
  lines.Text();                               // 14
  info.Node = kNoNode;
  DropInfo.Node = kNoNode;
  if (!lines.ok()) return lines.Fail("DorInfo");
  DropInfo = info;
  return true;
}

bool ReadChainTxt(const std::string& path) {
  DropFileLines lines(DropFileName(path, "Chain.Txt"));
  DropInfoRecord info;
  lines.SkipTexts(2);                          // 1-2
  info.UserName = lines.Text();                // 3: full name
  lines.SkipTexts(12);                         // 4-15
  const double seconds = lines.RealNumber();   // 16: seconds left
  lines.SkipTexts(3);                          // 17-19
  // 20: the caller's rate, or a word for a local log-on; the number itself
  // is not used.
  info.Baud = ParseLongint(WithoutTrailingBlanks(lines.Text())) == kNoNumber ? 0 : 19200;
  info.Port = static_cast<uint8_t>(lines.Number());  // 21: port, 0 = local
  lines.SkipTexts(9);                          // 22-30
  lines.Text();                                // 31
  info.Node = kNoNode;
  DropInfo.Node = kNoNode;
  if (!lines.ok()) return lines.Fail("Chain.Txt");
  if (!MinutesOfSeconds(seconds, info.MinutesLeft)) return Failed(lines.name(), "line 16's seconds are out of range");
  DropInfo = info;
  return true;
}

namespace {

// DOOR32.SYS is read line by line, every line counted: a missing line, or
// a number line that holds no number, is an error.
class Door32Lines {
 public:
  explicit Door32Lines(const std::string& name) : name_(name) {
    errno = 0;
    ok_ = file_.Open(name);
    openError_ = ok_ ? 0 : errno;
    opened_ = ok_;
  }

  bool ok() const { return ok_; }
  bool Fail() const {
    return Failed(name_, opened_ ? "not read as DOOR32.SYS (fewer than eleven lines, or a word where a number belongs)"
                                 : OpenProblem(openError_));
  }
  const std::string& name() const { return name_; }

  std::string Text() {
    if (ok_ && file_.AtEnd()) ok_ = false;
    if (!ok_) return std::string();
    return file_.ReadLine(LineEnds::CrOrLf);
  }

  void SkipTexts(int count) {
    for (int i = 0; i < count; ++i) Text();
  }

  int32_t Number() {
    const int32_t value = ParseLongint(WithoutTrailingBlanks(Text()));
    if (value == kNoNumber) ok_ = false;
    return ok_ ? value : 0;
  }

 private:
  std::string name_;
  TextFileReader file_;
  bool ok_ = false;
  bool opened_ = false;
  int openError_ = 0;
};

enum Door32CommType : int32_t { Door32Local = 0, Door32Serial = 1, Door32Telnet = 2 };

// The port and line of a comm type and its handle; false for a combination
// that names no line.
bool Door32Port(int32_t commType, int32_t handle, DropInfoRecord& info) {
  switch (commType) {
    case Door32Local:
      info.Port = 0;
      return true;
    case Door32Serial:
      // The handle of a serial port is the board's open port on Windows;
      // here it is taken as the COM port's number.
      if (handle < 1 || handle > 255) return false;
      info.Port = static_cast<uint8_t>(handle);
      return true;
    case Door32Telnet:
      if (handle < -1) return false;
      info.Port = kLinePort;
      info.Line = handle == -1 ? std::string("stdio") : SocketLine(handle);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ReadDoor32Sys(const std::string& path) {
  Door32Lines lines(DropFileName(path, "Door32.Sys"));
  DropInfoRecord info;
  const int32_t commType = lines.Number();    // 1: 0 local, 1 serial, 2 telnet
  const int32_t handle = lines.Number();      // 2: comm or socket handle
  info.Baud = lines.Number();                 // 3: rate
  lines.SkipTexts(2);                         // 4-5: board, user record
  const std::string realName = lines.Text();  // 6: real name
  const std::string alias = lines.Text();     // 7: handle
  lines.SkipTexts(1);                         // 8: security level
  info.MinutesLeft = lines.Number();          // 9: minutes left
  lines.SkipTexts(1);                         // 10: emulation
  info.Node = static_cast<uint8_t>(lines.Number());  // 11: node
  // A board that knows only the caller's handle leaves the real name blank.
  info.UserName = WithoutTrailingBlanks(realName).empty() ? alias : realName;
  if (!lines.ok()) return lines.Fail();
  if (!Door32Port(commType, handle, info))
    return Failed(lines.name(), "comm type " + std::to_string(commType) + " with handle " + std::to_string(handle) +
                                    " names no line");
  if (!ClaimLine(info)) return LineFailed(lines.name(), info.Line);
  DropInfo = info;
  return true;
}
