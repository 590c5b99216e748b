#include "door/drop_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "door/clean_name.h"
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

// Why the last reader that failed failed.
std::string problem;

// A file name as the log can hold it.
std::string Printable(const std::string& text) { return "\"" + WithoutControlBytes(text) + "\""; }

// `file` (its kind and name) when it could not be opened: not found, or the
// system's error when the file is there but cannot be read, such as one
// the door has no permission for. Call it right after the failed open.
std::string NotOpened(const std::string& file) {
  const int error = errno;
  if (error == 0 || error == ENOENT) return file + " not found";
  return file + " cannot be opened: " + std::strerror(error);
}

// Reads the lines of one drop file in order, counting them. After the first
// error every further read is without effect, `ok` stays false and
// `problem` says what was wrong, naming the file and the line. Lines up to
// the last one the door uses must be there: a file cut short is a board's
// mistake, never a call of no time and no name. Lines after that are
// optional and read as empty lines and zeros when missing.
class DropFileLines {
 public:
  // The file's name as it is on the disk, for what the log says.
  DropFileLines(const char* kind, const std::string& name) : kind_(kind), name_(ResolveFileName(name)) {
    errno = 0;
    ok_ = file_.Open(name);
    if (!ok_) problem_ = NotOpened(std::string(kind_) + " file " + Printable(name_));
  }

  bool ok() const { return ok_; }
  const std::string& problem() const { return problem_; }
  const std::string& Name() const { return name_; }

  // From here on a missing line is not an error.
  void RestOptional() { optional_ = true; }

  std::string Text(const char* what = nullptr) {
    if (!Present(what)) return std::string();
    return file_.ReadLine(LineEnds::CrOrLf);
  }

  void SkipTexts(int count) {
    for (int i = 0; i < count; ++i) Text();
  }

  // A whole number: sign, decimal digits or "$" and hexadecimal digits.
  int32_t Number(const char* what) {
    const std::string word = Word(what);
    if (word.empty()) return 0;
    const int32_t value = ParseLongint(word);
    if (value == kNoNumber) Fail(word, what);
    return ok_ ? value : 0;
  }

  // A count that may be larger than any the door needs (minutes left): the
  // same rule, but beyond the longint range it is the range's end.
  int32_t Count(const char* what) {
    const std::string word = Word(what);
    if (word.empty()) return 0;
    const std::optional<int32_t> value = ParseSaturatedLongint(word);
    if (!value) Fail(word, what);
    return ok_ ? *value : 0;
  }

  // A decimal number that may carry a fraction or an exponent.
  double RealNumber(const char* what) {
    const std::string word = Word(what);
    if (word.empty()) return 0;
    double value = 0;
    if (!ParseReal(word, value)) Fail(word, what);
    return ok_ ? value : 0;
  }

 private:
  // Counts the next line; false when reading should not go on (an earlier
  // error, or the end of the file before a line the door needs).
  bool Present(const char* what) {
    ++line_;
    if (!ok_) return false;
    if (!file_.AtEnd()) return true;
    if (!optional_) {
      ok_ = false;
      problem_ = Where() + " is missing: the file ends before it";
      if (what != nullptr) problem_ += std::string(" (") + what + ")";
    }
    return false;
  }

  // A number's word and the rest of its line; empty at the end of the file.
  std::string Word(const char* what) {
    if (!Present(what)) return std::string();
    const std::string word = file_.ReadWord();
    if (!word.empty()) file_.SkipLine(LineEnds::CrOrLf);
    return word;
  }

  void Fail(const std::string& word, const char* what) {
    ok_ = false;
    problem_ = Where() + " (" + what + ") is not a number: " + Printable(word);
  }

  std::string Where() const {
    return std::string(kind_) + " file " + Printable(name_) + " line " + std::to_string(line_);
  }

  // Pascal writes reals as "1234.5" or " 1.2345000000E+03". The value is
  // built from the digits here, whatever the locale (a German desktop still
  // reads 1234.5) and without the maths library; it only ever becomes whole
  // minutes, so a double's last bits do not matter. A number too large for
  // a double is as large as one can be (the minutes are capped anyway).
  static bool ParseReal(const std::string& word, double& value) {
    std::size_t i = 0;
    double mantissa = 0.0;
    int scale = 0;  // the mantissa's power of ten
    // The digits before the point, or after it.
    enum class Part { Whole, Fraction };
    auto digits = [&](Part part) {
      const bool fraction = part == Part::Fraction;
      const std::size_t start = i;
      for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        if (mantissa < 1e300) {
          mantissa = mantissa * 10.0 + (word[i] - '0');
          if (fraction) --scale;
        } else if (!fraction) {
          ++scale;
        }
      }
      return i - start;
    };
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    std::size_t count = digits(Part::Whole);
    if (i < word.size() && word[i] == '.') {
      ++i;
      count += digits(Part::Fraction);
    }
    if (count == 0) return false;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
      ++i;
      bool down = false;
      if (i < word.size() && (word[i] == '+' || word[i] == '-')) down = word[i++] == '-';
      const std::size_t start = i;
      int exponent = 0;
      for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        exponent = std::min(exponent * 10 + (word[i] - '0'), 100000);
      }
      if (i == start) return false;
      scale += down ? -exponent : exponent;
    }
    if (i != word.size()) return false;
    value = negative ? -Scaled(mantissa, scale) : Scaled(mantissa, scale);
    return true;
  }

  // mantissa times ten to the power scale; infinite or 0 where a double
  // cannot hold it.
  static double Scaled(double mantissa, int scale) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    while (scale > 22 && mantissa < HUGE_VAL) {
      mantissa *= 1e22;
      scale -= 22;
    }
    while (scale < -22 && mantissa > 0.0) {
      mantissa /= 1e22;
      scale += 22;
    }
    if (scale > 22 || scale < -22) return mantissa;
    return scale >= 0 ? mantissa * kPowers[scale] : mantissa / kPowers[-scale];
  }

  TextFileReader file_;
  const char* kind_;
  std::string name_;
  bool ok_ = false;
  bool optional_ = false;
  int line_ = 0;
  std::string problem_;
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

// What to say when the platform refuses the line a drop file names.
std::string LineRefused(const char* kind, const std::string& file, int line, const std::string& form) {
  return std::string(kind) + " file " + Printable(file) + " line " + std::to_string(line) + " names the line " +
         Printable(form) + ", which cannot be used here (not an open socket, or no standard streams)";
}

// A Door.Sys port line "COM0:" with more after it that names no line this
// door knows (a misspelt COM0:STDIO): a silent local game would hide it.
bool UnknownLocalLine(const std::string& portLine) {
  const std::string port = UpperCaseOf(WithoutTrailingBlanks(portLine));
  return port.size() > 5 && port.compare(0, 5, "COM0:") == 0;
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

// "DORINFO<n>.DEF", any case, n a digit or a letter: the file boards write
// for node n (a hexadecimal digit on some, "0" for node 10 and letters above
// on others).
bool IsNodeDorInfoName(const std::string& name) {
  if (name.size() != 12) return false;
  const std::string upper = UpperCaseOf(name);
  const char node = upper[7];
  return upper.compare(0, 7, "DORINFO") == 0 && upper.compare(8, 4, ".DEF") == 0 &&
         ((node >= '0' && node <= '9') || (node >= 'A' && node <= 'Z'));
}

// The node files in a directory, sorted.
std::vector<std::string> NodeDorInfoFiles(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(directory.empty() ? "." : directory, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    if (IsNodeDorInfoName(name) && FileExists(DirectoryPrefix(directory) + name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The DorInfo file a path names: the path itself when it is a file; in a
// directory "DorInfo.Def", else "DorInfo2.Def", else the node file
// "DORINFO1.DEF", else the one other node file there. Empty (with the
// problem kept) when there is none, or several to choose from.
std::string DorInfoFileName(const std::string& path) {
  if (FileExists(path)) return path;
  for (const char* name : {"DorInfo.Def", "DorInfo2.Def", "DORINFO1.DEF"})
    if (FileExists(DirectoryPrefix(path) + name)) return DirectoryPrefix(path) + name;
  const std::vector<std::string> nodeFiles = NodeDorInfoFiles(path);
  if (nodeFiles.size() == 1) return DirectoryPrefix(path) + nodeFiles[0];
  if (nodeFiles.empty()) {
    problem = "DorInfo: no DorInfo.Def, DorInfo2.Def or DORINFO<n>.DEF in " + Printable(path.empty() ? "." : path);
  } else {
    std::string list;
    for (const std::string& name : nodeFiles) list += (list.empty() ? "" : ", ") + name;
    problem = "DorInfo: " + Printable(path) + " holds the files of several nodes (" + list +
              "): name the node's file in /DOR:";
  }
  return std::string();
}

// Seconds to whole minutes, halves away from zero; beyond the longint range
// the range's end (the time limit is capped later in any case).
int32_t MinutesOfSeconds(double seconds) {
  const double minutes = seconds / 60.0;
  if (minutes >= 2147483647.0) return 2147483647;
  if (minutes <= -2147483648.0) return -2147483647 - 1;
  const int64_t whole = static_cast<int64_t>(minutes);  // toward zero
  const double rest = minutes - static_cast<double>(whole);
  const int64_t rounded = whole + (rest >= 0.5 ? 1 : rest <= -0.5 ? -1 : 0);
  return static_cast<int32_t>(std::clamp<int64_t>(rounded, -2147483647 - 1, 2147483647));
}

// The reader's result: on failure the reason is kept for the start-up.
bool Failed(const std::string& why) {
  problem = why;
  return false;
}

}  // namespace

void ClearDropInfo() { DropInfo = DropInfoRecord{}; }

const std::string& DropFileProblem() { return problem; }

bool ReadDoorSys(const std::string& path) {
  DropFileLines lines("Door.Sys", DropFileName(path, "Door.Sys"));
  DropInfoRecord info;
  const std::string portLine = lines.Text("COM port");  // 1: COM1:
  info.Line = LineOfDoorSysPort(portLine);
  info.Port = info.Line.empty() ? PortOfLine(portLine) : kLinePort;
  info.Baud = lines.Number("baud rate");      // 2: rate
  lines.SkipTexts(1);                         // 3
  info.Node = static_cast<uint8_t>(lines.Number("node number"));  // 4: node
  lines.SkipTexts(5);                         // 5-9
  info.UserName = lines.Text("user's name");  // 10: full name
  lines.SkipTexts(8);                         // 11-18
  info.MinutesLeft = lines.Count("minutes left");  // 19: minutes left
  info.File = lines.Name();
  if (!lines.ok()) return Failed(lines.problem());
  if (info.Line.empty() && info.Port == 0 && UnknownLocalLine(portLine))
    return Failed("Door.Sys file " + Printable(lines.Name()) + " line 1 names no line this door knows: " +
                  Printable(portLine) + " (COM0:STDIO, COM0:SOCKET<n> or COM<n>:)");
  if (!ClaimLine(info)) return Failed(LineRefused("Door.Sys", lines.Name(), 1, info.Line));
  DropInfo = info;
  return true;
}

bool ReadDorInfo(const std::string& path) {
  DropInfo.Node = kNoNode;
  const std::string name = DorInfoFileName(path);
  if (name.empty()) return false;
  DropFileLines lines("DorInfo", name);
  DropInfoRecord info;
  lines.SkipTexts(3);                                  // 1-3
  info.Port = PortOfLine(lines.Text("COM port"));      // 4: COM1
  info.Baud = lines.Number("baud rate");               // 5: 2400 BAUD,N,8,1
  lines.SkipTexts(1);                                  // 6
  const std::string first = lines.Text("first name");  // 7
  const std::string last = lines.Text("last name");    // 8
  info.UserName = CutText(first + " " + last);
  lines.SkipTexts(3);                                  // 9-11
  info.MinutesLeft = lines.Count("minutes left");      // 12: minutes left
  lines.RestOptional();
  lines.Number("optional");                            // 13
  lines.Text();                                        // 14
  info.Node = kNoNode;
  info.File = lines.Name();
  if (!lines.ok()) return Failed(lines.problem());
  DropInfo = info;
  return true;
}

bool ReadChainTxt(const std::string& path) {
  DropFileLines lines("Chain.Txt", DropFileName(path, "Chain.Txt"));
  DropInfoRecord info;
  lines.SkipTexts(2);                                       // 1-2
  info.UserName = lines.Text("user's name");                // 3: full name
  lines.SkipTexts(12);                                      // 4-15
  const double seconds = lines.RealNumber("seconds left");  // 16: seconds left
  lines.SkipTexts(3);                                       // 17-19
  // 20: the caller's rate, or a word for a local log-on; the number itself
  // is not used.
  info.Baud = ParseLongint(WithoutTrailingBlanks(lines.Text("baud rate"))) == kNoNumber ? 0 : 19200;
  info.Port = static_cast<uint8_t>(lines.Number("COM port"));  // 21: port, 0 = local
  lines.RestOptional();
  lines.SkipTexts(9);                                       // 22-30
  lines.Text();                                             // 31
  info.Node = kNoNode;
  DropInfo.Node = kNoNode;
  info.File = lines.Name();
  if (!lines.ok()) return Failed(lines.problem());
  info.MinutesLeft = MinutesOfSeconds(seconds);
  DropInfo = info;
  return true;
}

namespace {

// DOOR32.SYS is read line by line, every line counted: a missing line, or
// a number line that holds no number, is an error that names the line.
class Door32Lines {
 public:
  explicit Door32Lines(const std::string& name) : name_(ResolveFileName(name)) {
    errno = 0;
    ok_ = file_.Open(name);
    if (!ok_) problem_ = NotOpened("DOOR32.SYS file " + Printable(name_));
  }

  bool ok() const { return ok_; }
  const std::string& problem() const { return problem_; }
  const std::string& Name() const { return name_; }

  std::string Text(const char* what = nullptr) {
    ++line_;
    if (ok_ && file_.AtEnd()) {
      ok_ = false;
      problem_ = Where() + " is missing: the file ends before it (all eleven lines are needed)";
      if (what != nullptr) problem_ += std::string(" (") + what + ")";
    }
    if (!ok_) return std::string();
    return file_.ReadLine(LineEnds::CrOrLf);
  }

  void SkipTexts(int count) {
    for (int i = 0; i < count; ++i) Text();
  }

  int32_t Number(const char* what) {
    const std::string text = WithoutTrailingBlanks(Text(what));
    const int32_t value = ParseLongint(text);
    if (ok_ && value == kNoNumber) Fail(text, what);
    return ok_ ? value : 0;
  }

  // As in the other drop files, a count beyond the longint range is the
  // range's end.
  int32_t Count(const char* what) {
    const std::string text = WithoutTrailingBlanks(Text(what));
    const std::optional<int32_t> value = ParseSaturatedLongint(text);
    if (ok_ && !value) Fail(text, what);
    return ok_ ? *value : 0;
  }

  std::string Where() const { return "DOOR32.SYS file " + Printable(name_) + " line " + std::to_string(line_); }
  std::string Where(int line) const { return "DOOR32.SYS file " + Printable(name_) + " line " + std::to_string(line); }

 private:
  void Fail(const std::string& text, const char* what) {
    ok_ = false;
    problem_ = Where() + " (" + what + ") is not a number: " + Printable(text);
  }

  TextFileReader file_;
  std::string name_;
  bool ok_ = false;
  int line_ = 0;
  std::string problem_;
};

enum Door32CommType : int32_t { Door32Local = 0, Door32Serial = 1, Door32Telnet = 2 };

// The port and line of a comm type and its handle; what is wrong with them
// when they name no line, else empty.
std::string Door32Port(const Door32Lines& lines, int32_t commType, int32_t handle, DropInfoRecord& info) {
  switch (commType) {
    case Door32Local:
      info.Port = 0;
      return std::string();
    case Door32Serial:
      // The handle of a serial port is the board's open port on Windows;
      // here it is taken as the COM port's number.
      if (handle < 1 || handle > 255)
        return lines.Where(2) + ": serial handle " + std::to_string(handle) + " is not a COM port from 1 to 255";
      info.Port = static_cast<uint8_t>(handle);
      return std::string();
    case Door32Telnet:
      if (handle < -1)
        return lines.Where(2) + ": socket handle " + std::to_string(handle) + " is not a descriptor (or -1)";
      info.Port = kLinePort;
      info.Line = handle == -1 ? std::string("stdio") : SocketLine(handle);
      return std::string();
    default:
      return lines.Where(1) + ": comm type " + std::to_string(commType) + " is not 0 (local), 1 (serial) or 2 (telnet)";
  }
}

}  // namespace

bool ReadDoor32Sys(const std::string& path) {
  Door32Lines lines(DropFileName(path, "Door32.Sys"));
  DropInfoRecord info;
  const int32_t commType = lines.Number("comm type");    // 1: 0 local, 1 serial, 2 telnet
  const int32_t handle = lines.Number("comm handle");    // 2: comm or socket handle
  info.Baud = lines.Number("baud rate");                 // 3: rate
  lines.SkipTexts(2);                                    // 4-5: board, user record
  const std::string realName = lines.Text("real name");  // 6: real name
  const std::string alias = lines.Text("handle");        // 7: handle
  lines.SkipTexts(1);                                    // 8: security level
  info.MinutesLeft = lines.Count("minutes left");        // 9: minutes left
  lines.SkipTexts(1);                                    // 10: emulation
  info.Node = static_cast<uint8_t>(lines.Number("node number"));  // 11: node
  // A board that knows only the caller's handle leaves the real name blank.
  info.UserName = WithoutTrailingBlanks(realName).empty() ? alias : realName;
  info.File = lines.Name();
  if (!lines.ok()) return Failed(lines.problem());
  const std::string wrong = Door32Port(lines, commType, handle, info);
  if (!wrong.empty()) return Failed(wrong);
  if (!ClaimLine(info)) return Failed(LineRefused("DOOR32.SYS", lines.Name(), 2, info.Line));
  DropInfo = info;
  return true;
}
