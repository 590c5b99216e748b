// Reading a board's text file (drop files, screen files) the way DOS text
// files are read: buffered, ending at the physical end or the first Ctrl-Z.
#pragma once

#include <cstdint>
#include <string>

#include "util/file.h"
#include "util/open_file.h"

// How a text line ends. A CR ends every line (an LF right after it belongs
// to it); a lone LF is an ordinary character of a screen file, where it moves
// the cursor down, but a line end in a drop file written on a Unix board.
enum class LineEnds { CrOnly, CrOrLf };

class TextFileReader {
 public:
  TextFileReader() = default;
  ~TextFileReader();
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  // Opens an existing plain file (a directory or a missing name fails).
  bool Open(const std::string& name);
  void Close();

  // True at the physical end of the file or at its first Ctrl-Z.
  bool AtEnd();

  // The characters up to the line's end, at most 255; the rest of a longer
  // line is skipped. The line end is consumed. At the end: the empty text.
  std::string ReadLine(LineEnds ends);

  // A number's word: characters up to 20h are skipped (across lines), then
  // the characters above 20h up to the next one at or below it are taken,
  // only the first 32 of them kept. Empty at the end of the file. The rest
  // of the word's line is not consumed (see SkipLine).
  std::string ReadWord();

  // Skips the rest of the current line, its line end included.
  void SkipLine(LineEnds ends);

 private:
  // The next byte without taking it, or -1 at the end.
  int Peek();
  void Take() { ++next_; }

  OpenFile file_;
  uint8_t buffer_[4096];
  uint16_t filled_ = 0;
  uint16_t next_ = 0;
  bool ended_ = false;
};
