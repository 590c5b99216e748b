#include "door/line_reader.h"

#include <algorithm>

#include "comm/serial.h"
#include "door/clean_name.h"
#include "door/input.h"
#include "door/output.h"
#include "platform/platform.h"
#include "util/clock.h"

namespace {

constexpr uint8_t kBs = 0x08, kDel = 0x7F, kCr = '\r', kLf = '\n';

// The LF of a CR LF that ended the last line is no empty line of its own.
bool lastLineEndedWithCr = false;

}  // namespace

LineEditor::Step LineEditor::Feed(uint8_t key, std::string& echo) {
  const bool afterCr = afterCr_;
  afterCr_ = false;
  if (key == kCr) {
    afterCr_ = true;
    return Step::Entered;
  }
  if (key == kLf) return afterCr ? Step::Editing : Step::Entered;
  if (key == kBs || key == kDel) {
    if (text_.empty()) return Step::Editing;
    text_.pop_back();
    if (!hidden_) echo += "\b \b";
    return Step::Editing;
  }
  if (key < 0x20 || key == 0xFF) return Step::Editing;  // controls, the NUL of an extended key, NBSP
  // A line that is shown (a name) takes only what is echoed as a glyph: a
  // 9Bh would go back to the caller's terminal as the CSI of 8-bit controls.
  if (!hidden_ && !DrawnAsItIs(key)) return Step::Editing;
  if (text_.size() >= max_) return Step::Editing;
  text_.push_back(static_cast<char>(key));
  if (!hidden_) echo.push_back(static_cast<char>(key));
  return Step::Editing;
}

std::string DoorReadLine(std::size_t maxLength, bool hidden) {
  LineEditor editor(maxLength, hidden);
  std::string ignored;
  // A CR that ended the last line may be followed by its LF.
  if (lastLineEndedWithCr) editor.Feed('\r', ignored);
  for (;;) {
    while (!DoorKeyPressed()) {
      DoorWatch();
      DoorSleepUntil(DoorNextDueMs());
    }
    const uint8_t key = DoorReadKey();
    std::string echo;
    const LineEditor::Step step = editor.Feed(key, echo);
    if (!echo.empty()) DoorWrite(echo);
    if (step == LineEditor::Step::Entered) {
      lastLineEndedWithCr = key == '\r';
      DoorWrite("\r\n");
      return editor.Text();
    }
  }
}

void DoorWaitMs(int64_t ms) {
  const int64_t due = platform::Sys().MonotonicMs() + ms;
  while (platform::Sys().MonotonicMs() < due) {
    DoorWatch();
    ComPurgeInput();
    LastKeyTick = TickCount();
    DoorSleepUntil(std::min(due, DoorNextDueMs()));
  }
  ComPurgeInput();
  LastKeyTick = TickCount();
}
