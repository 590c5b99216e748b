#include "door/drop_file.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "door/text_file.h"
#include "util/options.h"
#include "util/text.h"

DropInfoRecord DropInfo;

namespace {

constexpr uint8_t kNoNode = 255;

// Reads the lines of one drop file in order. After the first error every
// further read is without effect and `ok` stays false; a file shorter than
// expected gives empty lines and zeros.
class DropFileLines {
 public:
  explicit DropFileLines(const std::string& name) : ok_(file_.Open(name)) {}

  bool ok() const { return ok_; }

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

  TextFileReader file_;
  bool ok_;
};

// The port from a line such as COM1: (its fourth character is the digit).
// A line too short to hold one gives a local run.
uint8_t PortOfLine(const std::string& line) {
  if (line.size() < 4) return 0;
  return static_cast<uint8_t>(static_cast<uint8_t>(line[3]) - '0');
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

void ClearDropInfo() { DropInfo = DropInfoRecord{}; }

bool ReadDoorSys(const std::string& path) {
  DropFileLines lines(DropFileName(path, "Door.Sys"));
  DropInfoRecord info;
  info.Port = PortOfLine(lines.Text());     // 1: COM1:
  info.Baud = lines.Number();               // 2: rate
  lines.SkipTexts(1);                       // 3
  info.Node = static_cast<uint8_t>(lines.Number());  // 4: node
  lines.SkipTexts(5);                       // 5-9
  info.UserName = lines.Text();             // 10: full name
  lines.SkipTexts(8);                       // 11-18
  info.MinutesLeft = lines.Number();        // 19: minutes left
  if (!lines.ok()) return false;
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
  if (!lines.ok()) return false;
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
  info.Baud = ParseLongint(lines.Text()) == kNoNumber ? 0 : 19200;
  info.Port = static_cast<uint8_t>(lines.Number());  // 21: port, 0 = local
  lines.SkipTexts(9);                          // 22-30
  lines.Text();                                // 31
  info.Node = kNoNode;
  DropInfo.Node = kNoNode;
  bool ok = lines.ok();
  if (ok) ok = MinutesOfSeconds(seconds, info.MinutesLeft);
  if (!ok) return false;
  DropInfo = info;
  return true;
}
