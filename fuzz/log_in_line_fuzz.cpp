// The log-in's line reader on any keys: the first byte gives the line's
// length (0 to 63) and whether it is hidden, the rest are the caller's
// keys. The line never passes its length nor holds a control byte; a hidden
// line shows nothing; a shown one's echo, played on a screen, leaves just
// the line. A line taken as a name is then cleaned as the log-in cleans it.
#include <string>

#include "door/line_reader.h"
#include "fuzz/fuzz_support.h"
#include "shell/record_names.h"

namespace {

// What a terminal shows after the echo: BS blank BS rubs out a character.
std::string Played(const std::string& echo) {
  std::string shown;
  for (std::size_t i = 0; i < echo.size(); ++i) {
    if (echo.compare(i, 3, "\b \b") == 0) {
      FUZZ_CHECK(!shown.empty(), "a rub-out past the line's start");
      shown.pop_back();
      i += 2;
    } else {
      shown.push_back(echo[i]);
    }
  }
  return shown;
}

void CheckName(const std::string& line) {
  std::string why;
  const std::string name = LogInName(line, why);
  if (name.empty()) {
    FUZZ_CHECK(!why.empty(), "a name refused without a reason");
    return;
  }
  FUZZ_CHECK(name.size() <= kLogInNameMax, "a name past its length");
  FUZZ_CHECK(name[0] != '[', "a name in a board caller's form");
  FUZZ_CHECK(name.front() != ' ' && name.back() != ' ', "a name with blanks at its ends");
  for (const char c : name) FUZZ_CHECK(static_cast<uint8_t>(c) >= 0x20 && c != 0x7F, "a control byte in a name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t max = data[0] & 0x3F;
  const bool hidden = (data[0] & 0x40) != 0;
  LineEditor editor(max, hidden);
  std::string echo;
  for (std::size_t i = 1; i < size; ++i) {
    if (editor.Feed(data[i], echo) == LineEditor::Step::Entered) {
      CheckName(editor.Text());
      editor = LineEditor(max, hidden);
      echo.clear();
      continue;
    }
    FUZZ_CHECK(editor.Text().size() <= max, "a line past its length");
    for (const char c : editor.Text()) FUZZ_CHECK(static_cast<uint8_t>(c) >= 0x20 && c != 0x7F, "a control byte kept");
    if (hidden) {
      FUZZ_CHECK(echo.empty(), "a hidden line shown");
    } else {
      FUZZ_CHECK(Played(echo) == editor.Text(), "the echo shows another line than the one kept");
    }
  }
  return 0;
}
