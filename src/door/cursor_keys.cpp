#include "door/cursor_keys.h"

namespace {

constexpr uint8_t kEscape = 0x1B;

// PC scan codes of the navigation keys.
constexpr uint8_t kScanHome = 0x47, kScanUp = 0x48, kScanPgUp = 0x49, kScanLeft = 0x4B,
                  kScanRight = 0x4D, kScanEnd = 0x4F, kScanDown = 0x50, kScanPgDn = 0x51;

bool IsParameter(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// ESC [ <letter> and ESC O <letter>, whatever modifiers the numbers carry.
uint8_t ScanForLetter(uint8_t final) {
  switch (final) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    default: return 0;
  }
}

// ESC [ <n> ~ as VT220 and xterm (1 to 6) and rxvt (7, 8) number the keys.
uint8_t ScanForNumber(int number) {
  switch (number) {
    case 1: case 7: return kScanHome;
    case 4: case 8: return kScanEnd;
    case 5: return kScanPgUp;
    case 6: return kScanPgDn;
    default: return 0;
  }
}

CursorKeySequence::Step Done(uint8_t ch, uint8_t scan, std::optional<uint8_t> putBack = std::nullopt) {
  return {true, ch, scan, putBack};
}

}  // namespace

CursorKeySequence::Step CursorKeySequence::Feed(uint8_t byte) {
  ++length_;
  if (state_ == State::AfterEscape) {
    if (byte == '[') state_ = State::ControlSequence;
    else if (byte == 'O') state_ = State::SingleShift;
    else return Done(kEscape, 0, byte);  // Escape, then a key of its own
    return {};
  }
  if (IsFinal(byte)) return Finish(byte);
  // A byte no sequence holds ends it unread and is a key of its own.
  if (!IsParameter(byte) && !IsIntermediate(byte)) return Done(0, 0, byte);
  if (length_ >= kLongest) return Done(0, 0);
  if (byte >= '0' && byte <= '9' && inFirstNumber_) {
    if (firstNumber_ < 1000) firstNumber_ = firstNumber_ * 10 + (byte - '0');
  } else {
    inFirstNumber_ = false;
  }
  return {};
}

CursorKeySequence::Step CursorKeySequence::Finish(uint8_t final) const {
  if (final == '~') return Done(0, state_ == State::ControlSequence ? ScanForNumber(firstNumber_) : 0);
  return Done(0, ScanForLetter(final));
}

CursorKeySequence::Step CursorKeySequence::TimedOut() const {
  return state_ == State::AfterEscape ? Done(kEscape, 0) : Done(0, 0);
}
