#include "comm/ansi_emulator.h"

#include <algorithm>
#include <array>

#include "comm/local_screen.h"

AnsiState Ansi;

namespace {

constexpr uint8_t kEsc = 27;
// Values above the 16-bit integer range do not convert; they count as errors.
constexpr long kLargestParameter = 32767;

// PC colour number of ANSI colour 0-7 (black, red, green, yellow, blue,
// magenta, cyan, white).
constexpr std::array<uint8_t, 8> kPcColourOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

struct Parameters {
  std::array<uint8_t, kAnsiMaxParameters> value{};
  int count = 0;
};

bool CollectsIntoSequence(uint8_t ch) {
  return (ch >= '0' && ch <= '9') || ch == ';' || ch == '=' || ch == '[';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// `text` is the parameter text followed by the final character.
Parameters ParseParameters(const std::string& text, char final) {
  Parameters p;
  std::size_t at = 0;
  // An empty row before the ";" of a cursor position means row 1.
  if ((final == 'H' || final == 'f') && text.size() > 1 && text[0] == ';') {
    p.value[0] = 1;
    p.count = 1;
  }
  if (text.size() - at > 1 && text[at] == '=') ++at;
  int errors = 0;
  const std::size_t end = text.size() - 1;  // index of the final character
  while (at < end && p.count < kAnsiMaxParameters && errors < kAnsiMaxParseErrors) {
    if (text[at] == ';') {
      ++at;
      continue;
    }
    // A digit run is bounded by the buffer; the value stops growing once it
    // is past the convertible range, so it cannot overflow.
    long number = 0;
    std::size_t digits = 0;
    while (at + digits < end && IsDigit(text[at + digits])) {
      if (number <= kLargestParameter) number = number * 10 + (text[at + digits] - '0');
      ++digits;
    }
    at += digits;
    if (digits == 0 || number > kLargestParameter) {
      // A "[" or "=" in front (nothing is removed) or a run too long to hold.
      ++errors;
      continue;
    }
    p.value[p.count] = static_cast<uint8_t>(number & 0xFF);
    ++p.count;
  }
  return p;
}

// The one relative cursor move: the target is clamped to the window, so an
// arrow command always lands inside it.
void MoveClamped(int column, int row) {
  const ScreenWindow w = ScreenGetWindow();
  const int width = w.right - w.left + 1;
  const int height = w.bottom - w.top + 1;
  ScreenGotoXY(std::clamp(column, 1, width), std::clamp(row, 1, height));
}

// Cursor position: each step whose target lies outside the window is
// ignored, so a missing or bad coordinate stays 1.
void CursorPosition(const Parameters& p) {
  ScreenGotoXY(1, 1);
  if (p.count >= 1) ScreenGotoXY(ScreenWhereX(), p.value[0]);
  if (p.count >= 2) ScreenGotoXY(p.value[1], ScreenWhereY());
}

void SetGraphicRendition(const Parameters& p) {
  for (int i = 0; i < p.count; ++i) {
    const uint8_t n = p.value[i];
    if (n == 0) {
      Ansi.bold = false;
      Ansi.blink = false;
      AnsiSetFore(7);
      AnsiSetBack(0);
    } else if (n == 1) {
      Ansi.bold = true;
      AnsiSetFore(Ansi.fore);
    } else if (n == 5) {
      Ansi.blink = true;
      AnsiSetFore(Ansi.fore);
    } else if (n == 7) {
      const uint8_t old = Ansi.fore;
      AnsiSetFore(Ansi.back);
      AnsiSetBack(old);
    } else if (n >= 30 && n <= 37) {
      AnsiSetFore(kPcColourOfAnsi[n - 30]);
    } else if (n >= 40 && n <= 47) {
      AnsiSetBack(kPcColourOfAnsi[n - 40]);
    }
    // Anything else is ignored: only 0 turns bright and blink off.
  }
}

void SetMode(const Parameters& p) {
  if (p.count != 1) return;
  switch (p.value[0]) {
    case 0:
    case 5:
      ScreenTextMode(TextMode::Mono40);
      break;
    case 1:
    case 4:
      ScreenTextMode(TextMode::Colour40);
      break;
    case 2:
    case 6:
      ScreenTextMode(TextMode::Mono80);
      break;
    case 3:
      ScreenTextMode(TextMode::Colour80);
      break;
    default:
      break;
  }
}

}  // namespace

void ResetAnsiState() { Ansi = AnsiState{}; }

void AnsiSetFore(uint8_t colour) {
  Ansi.fore = colour & 0x07;
  uint8_t attr = static_cast<uint8_t>((ScreenAttr & 0x70) | Ansi.fore);
  if (Ansi.blink) attr |= 0x80;
  if (Ansi.bold) attr |= 0x08;
  ScreenAttr = attr;
}

void AnsiSetBack(uint8_t colour) {
  Ansi.back = colour & 0x07;
  ScreenAttr = static_cast<uint8_t>((ScreenAttr & 0x8F) | (Ansi.back << 4));
}

void AnsiPutChar(uint8_t ch) {
  if (ch == kEsc) {
    // A sequence still pending is dropped: ESC always starts afresh.
    Ansi.buffer.assign(1, static_cast<char>(kEsc));
    return;
  }
  if (Ansi.buffer.empty()) {
    ScreenWrite(ch);
    return;
  }
  Ansi.buffer.push_back(static_cast<char>(ch));
  if (!CollectsIntoSequence(ch)) {
    AnsiExecute();
  } else if (Ansi.buffer.size() > kAnsiSequenceLimit) {
    Ansi.buffer.clear();
  }
}

void AnsiExecute() {
  const std::string sequence = Ansi.buffer;
  Ansi.buffer.clear();
  // Anything after an ESC other than "[" is swallowed without effect.
  if (sequence.size() < 3 || sequence[0] != static_cast<char>(kEsc) || sequence[1] != '[') return;
  const std::string text = sequence.substr(2);  // parameters, then the final character
  const char final = text.back();
  const Parameters p = ParseParameters(text, final);
  const int count = p.count;
  const int p1 = count >= 1 ? p.value[0] : 1;  // the arrows' default step

  switch (final) {
    case 'H':  // cursor position: row;column
    case 'f':
      CursorPosition(p);
      break;
    case 'A':  // up
      MoveClamped(ScreenWhereX(), ScreenWhereY() - p1);
      break;
    case 'B':  // down
      MoveClamped(ScreenWhereX(), ScreenWhereY() + p1);
      break;
    case 'C':  // right
      MoveClamped(ScreenWhereX() + p1, ScreenWhereY());
      break;
    case 'D':  // left
      MoveClamped(ScreenWhereX() - p1, ScreenWhereY());
      break;
    case 'J':  // only "2J" clears; 0J and 1J are not supported
      if (count == 1 && p.value[0] == 2) ScreenClear();
      break;
    case 'K':  // erase to end of line, whatever the parameters
      ScreenClearToEndOfLine();
      break;
    case 'm':  // colours; a bare ESC[m changes nothing
      SetGraphicRendition(p);
      break;
    case 's':  // save the cursor
      Ansi.savedX = ScreenWhereX();
      Ansi.savedY = ScreenWhereY();
      break;
    case 'u':  // restore it, unless it no longer fits the window
      ScreenGotoXY(Ansi.savedX, Ansi.savedY);
      break;
    case 'h':  // video mode, set and reset alike
    case 'l':
      SetMode(p);
      break;
    default:  // anything else means nothing here
      break;
  }
}
