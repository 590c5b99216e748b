// A caller's terminal sends its cursor and navigation keys as ANSI escape
// sequences (ESC [ A, ESC O A in application mode, ESC [ 5 ~, ...), where the
// local keyboard and a doorway-mode terminal send a NUL and a PC scan code.
// `CursorKeySequence` reads one such sequence a byte at a time, from the byte
// after the ESC, and names the key by its scan code, so that the door turns
// it into the keypad digit the game understands as it does the others.
#pragma once

#include <cstdint>
#include <optional>

class CursorKeySequence {
 public:
  // Bytes after the ESC that a sequence may take: a longer one is dropped.
  static constexpr int kLongest = 8;

  // What the bytes so far make. Until `done`, the sequence needs more.
  struct Step {
    bool done = false;
    // The key read: the ESC itself (0x1B, the Escape key), or 0 for an
    // extended key whose scan code is `scan` (0 for a sequence of no key the
    // game knows).
    uint8_t ch = 0;
    uint8_t scan = 0;
    // A byte that belongs to no sequence, to be read as a key of its own
    // after this one.
    std::optional<uint8_t> putBack;
  };

  Step Feed(uint8_t byte);
  // No more bytes came in time: a lone ESC is the Escape key, a sequence cut
  // short is an unknown key.
  Step TimedOut() const;

 private:
  enum class State { AfterEscape, ControlSequence, SingleShift };
  Step Finish(uint8_t final) const;

  State state_ = State::AfterEscape;
  int length_ = 0;
  // The sequence's first number (ESC [ 5 ~ is PgUp), capped.
  int firstNumber_ = 0;
  bool inFirstNumber_ = true;
};
