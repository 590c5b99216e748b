/*
 * Turns a file into lines and words, one byte at a time. Peek alone refills the buffer and detects
 * the end; ReadLine, SkipLine and ReadWord loop on it and call Take only after it has returned a
 * byte. Once ended_ is set, it stays set until an Open succeeds.
 */
#include "door/text_file.h"

#include "util/text.h"

namespace {
constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint8_t kCr = '\r';
constexpr uint8_t kLf = '\n';
constexpr std::size_t kMaxWord = 32;
}  // namespace

TextFileReader::~TextFileReader() { Close(); }

bool TextFileReader::Open(const std::string& name) {
  Close();
  if (!FileExists(name)) return false;
  file_ = OpenFile(FileOpen(ResolveFileName(name), ModeCompatibleRead));
  filled_ = next_ = 0;
  ended_ = !file_.IsOpen();
  return file_.IsOpen();
}

void TextFileReader::Close() {
  file_.Close();
  ended_ = true;
}

int TextFileReader::Peek() {
  if (ended_) return -1;
  if (next_ == filled_) {
    // A read error looks like the end of the file, which is how it is
    // treated: the reader has what it got so far.
    filled_ = FileRead(file_.Handle(), buffer_, sizeof buffer_);
    next_ = 0;
    if (filled_ == 0) {
      ended_ = true;
      return -1;
    }
  }
  if (buffer_[next_] == kCtrlZ) {
    ended_ = true;
    return -1;
  }
  return buffer_[next_];
}

bool TextFileReader::AtEnd() { return Peek() < 0; }

std::string TextFileReader::ReadLine(LineEnds ends) {
  std::string line;
  for (int c = Peek(); c >= 0; c = Peek()) {
    if (c == kCr || (c == kLf && ends == LineEnds::CrOrLf)) break;
    // Characters past kMaxText are still taken, so the next call starts on the next line.
    if (line.size() < kMaxText) line.push_back(static_cast<char>(c));
    Take();
  }
  SkipLine(ends);
  return line;
}

void TextFileReader::SkipLine(LineEnds ends) {
  for (int c = Peek(); c >= 0; c = Peek()) {
    Take();
    if (c == kLf && ends == LineEnds::CrOrLf) return;
    if (c == kCr) {
      // Peek refills the buffer if need be, so a CR in its last byte still finds its LF.
      if (Peek() == kLf) Take();
      return;
    }
  }
}

std::string TextFileReader::ReadWord() {
  int c = Peek();
  while (c >= 0 && c <= ' ') {
    Take();
    c = Peek();
  }
  std::string word;
  while (c > ' ') {
    if (word.size() < kMaxWord) word.push_back(static_cast<char>(c));
    Take();
    c = Peek();
  }
  return word;
}
