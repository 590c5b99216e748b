// A line typed by the caller (a name, a password) before the door knows
// who they are: whatever the connection sends, the line stays within its
// length, holds no control bytes, and a hidden one is never shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class LineEditor {
 public:
  enum class Step { Editing, Entered };

  // `hidden`: nothing of what is typed is shown, not even its length.
  LineEditor(std::size_t maxLength, bool hidden) : max_(maxLength), hidden_(hidden) {}

  // One key of the caller's: a character is added (while there is room),
  // BS or DEL takes the last one back, CR or LF ends the line (the LF of a
  // CR LF is no second line). Every other control byte, and the NUL of an
  // extended key, is ignored. What shows the change on the caller's screen
  // is appended to `echo`.
  Step Feed(uint8_t key, std::string& echo);

  const std::string& Text() const { return text_; }

 private:
  std::size_t max_;
  bool hidden_;
  bool afterCr_ = false;
  std::string text_;
};

// Reads one line from the caller (and the local keyboard) with the door's
// waits: the call's watch runs (time limit, carrier, inactivity), and the
// wait sleeps on the inputs.
std::string DoorReadLine(std::size_t maxLength, bool hidden);

// Waits `ms` with the call's watch running; what is typed meanwhile is
// thrown away, and the wait does not count as the caller's silence.
void DoorWaitMs(int64_t ms);
