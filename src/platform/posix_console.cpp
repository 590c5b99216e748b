// The local console: the TextScreen shown on the terminal the program runs
// in, and the local keyboard read from it through ncursesw.
//
// The terminal is put into raw mode, so Ctrl-C arrives as byte 3 and is
// turned into the operator's break here; keys come out as the BIOS keyboard
// gives them (extended keys as 0 and a PC scan code). The screen is painted
// with the terminal's own strings (screen_painter.h): only the cells that
// changed, in one write for each update.
// When standard output is not a terminal (a board that runs the door without
// a console) the console is headless: nothing is drawn and no key arrives.
//
// Whatever ends the process, the terminal is put back: Restore on the normal
// and fatal exits (Exit), an atexit hook for std::exit, and for a crash an
// async-signal-safe restore from a prepared byte sequence and the saved
// terminal settings (posix_crash_restore.h), after which the signal does its
// default work. SIGHUP and SIGTERM are the board's signals, which end the
// program through its exit.
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "platform/cp437.h"
#include "platform/posix_crash_restore.h"
#include "platform/posix_line.h"
#include "platform/posix_platform.h"
#include "platform/screen_painter.h"

namespace platform {
namespace {

// --- Code page 437 -----------------------------------------------------------

// The glyphs come from the table shared with the caller's line (cp437.h).

// Without a UTF-8 locale only ASCII can be shown: the line and block
// graphics become the nearest ASCII shape, everything else a dot.
wchar_t AsciiGlyph(uint8_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return ch;
  if (ch == 0xB3 || ch == 0xBA || (ch >= 0xB4 && ch <= 0xB9) || ch == 0xBB || ch == 0xBC) return L'|';
  if (ch == 0xC4 || ch == 0xCD) return L'-';
  if ((ch >= 0xBF && ch <= 0xC3) || (ch >= 0xC5 && ch <= 0xDA && ch != 0xCD)) return L'+';
  if (ch >= 0xB0 && ch <= 0xB2) return L'#';
  if (ch >= 0xDB && ch <= 0xDF) return L'#';
  if (ch == 0x00 || ch == 0xFF) return L' ';
  return L'.';
}

// PC colour number (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 grey) to the curses colour.
constexpr short kCursesColourOfPc[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                        COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// --- Time ----------------------------------------------------------------------

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// --- Restore from a signal -----------------------------------------------------

// Everything a crash needs to put the terminal back is prepared in advance
// (posix_crash_restore.h): the handler may only write bytes and set terminal
// attributes.
struct EmergencyRestore {
  termios settings{};
  char bytes[512] = {};
  std::size_t length = 0;
};
EmergencyRestore emergency;

// A terminal string without its padding ("$<5>"), which only slow
// terminals need.
std::string WithoutPadding(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      while (*p != '\0' && *p != '>') ++p;
      if (*p == '\0') break;
      continue;
    }
    out.push_back(*p);
  }
  return out;
}

// The terminal's capability `name`, empty when it has none.
std::string Capability(const char* name) {
  const char* cap = tigetstr(name);
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return {};
  return WithoutPadding(cap);
}

// The capability strings that take the terminal out of the program's mode.
void PrepareEmergencyBytes() {
  emergency.length = 0;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    for (char ch : Capability(name)) {
      if (emergency.length < sizeof(emergency.bytes)) emergency.bytes[emergency.length++] = ch;
    }
  }
}

// The attribute sequence of a PC attribute byte: bold for the bright
// foreground, blink for bit 7, the colours through the terminal's own
// strings; without colours, dark on light is shown reversed, the one
// contrast a mono terminal has.
std::string AttributeSequence(uint8_t attr, bool colours) {
  const int fore = attr & 0x07;
  const int back = (attr >> 4) & 0x07;
  const bool bold = (attr & 0x08) != 0;
  const bool blink = (attr & 0x80) != 0;
  const bool reverse = !colours && back != 0 && fore == 0;
  std::string out;
  const std::string sgr = Capability("sgr");
  if (!sgr.empty()) {
    out = WithoutPadding(tiparm(sgr.c_str(), 0, 0, reverse, blink, 0, bold, 0, 0, 0));
  } else {
    out = Capability("sgr0");
    if (bold) out += Capability("bold");
    if (blink) out += Capability("blink");
    if (reverse) out += Capability("rev");
  }
  if (!colours) return out;
  const std::string setaf = Capability("setaf"), setab = Capability("setab");
  if (!setaf.empty() && !setab.empty()) {
    out += WithoutPadding(tiparm(setaf.c_str(), kCursesColourOfPc[fore]));
    out += WithoutPadding(tiparm(setab.c_str(), kCursesColourOfPc[back]));
  } else {
    // The older strings number the colours as the PC does.
    out += WithoutPadding(tiparm(Capability("setf").c_str(), fore));
    out += WithoutPadding(tiparm(Capability("setb").c_str(), back));
  }
  return out;
}

// Terminals send the cursor and function keys in more than one form (normal
// and application cursor mode, xterm, VT220, rxvt and Linux console styles),
// whatever their terminfo entry says: all of them are taught to ncurses.
void DefineKeyVariants() {
  static const struct {
    const char* sequence;
    int key;
  } kVariants[] = {
      {"\033[A", KEY_UP},     {"\033OA", KEY_UP},     {"\033[B", KEY_DOWN},   {"\033OB", KEY_DOWN},
      {"\033[C", KEY_RIGHT},  {"\033OC", KEY_RIGHT},  {"\033[D", KEY_LEFT},   {"\033OD", KEY_LEFT},
      {"\033[H", KEY_HOME},   {"\033OH", KEY_HOME},   {"\033[1~", KEY_HOME},  {"\033[7~", KEY_HOME},
      {"\033[F", KEY_END},    {"\033OF", KEY_END},    {"\033[4~", KEY_END},   {"\033[8~", KEY_END},
      {"\033[2~", KEY_IC},    {"\033[3~", KEY_DC},    {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
      {"\033[E", KEY_B2},     {"\033OE", KEY_B2},     {"\033[Z", KEY_BTAB},
      {"\033OP", KEY_F(1)},   {"\033OQ", KEY_F(2)},   {"\033OR", KEY_F(3)},   {"\033OS", KEY_F(4)},
      {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)}, {"\033[14~", KEY_F(4)},
      {"\033[[A", KEY_F(1)},  {"\033[[B", KEY_F(2)},  {"\033[[C", KEY_F(3)},  {"\033[[D", KEY_F(4)},
      {"\033[[E", KEY_F(5)},  {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)}, {"\033[18~", KEY_F(7)},
      {"\033[19~", KEY_F(8)}, {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)}, {"\033[23~", KEY_F(11)},
      {"\033[24~", KEY_F(12)},
  };
  for (const auto& variant : kVariants) {
    if (key_defined(variant.sequence) <= 0) define_key(variant.sequence, variant.key);
  }
}

// --- Consoles --------------------------------------------------------------------

class HeadlessConsole : public Console {
 public:
  void Present(const TextScreen&, Pace) override {}
  int PresentDueInMs() const override { return -1; }
  bool KeyWaiting() override { return false; }
  KeyStroke ReadKey() override {
    for (;;) pause();  // no keyboard: only a signal ends the wait
  }
  int InputDescriptor() const override { return -1; }
  void Beep() override {}
  void Restore() override {}
};

class CursesConsole;
CursesConsole* activeConsole = nullptr;

class CursesConsole : public Console {
 public:
  // Shows at most this often, except when forced (blocking waits and exit).
  static constexpr int64_t kPresentIntervalMs = 15;
  static constexpr std::size_t kKeyBufferSize = 64;

  explicit CursesConsole(std::function<void()> onCtrlC) : onCtrlC_(std::move(onCtrlC)) {}
  ~CursesConsole() override { Restore(); }

  // False when the terminal cannot be driven; nothing is left changed then.
  bool Start();

  void Present(const TextScreen& screen, Pace pace) override;
  int PresentDueInMs() const override;
  bool KeyWaiting() override;
  KeyStroke ReadKey() override;
  int InputDescriptor() const override { return active_ ? inputFd_ : -1; }
  void Beep() override {
    if (active_) beep();
  }
  void Restore() override;

 private:
  PainterStrings TerminalStrings() const;
  void Draw(const TextScreen& screen);
  void WriteOut(const std::string& bytes);
  void Pump();
  void Translate(int key);
  void TranslateHighByte(int lead);
  void SkipUnknownSequence();
  void Push(KeyStroke key) {
    if (keys_.size() < kKeyBufferSize) keys_.push_back(key);  // a full buffer drops the key, as the BIOS does
  }

  std::function<void()> onCtrlC_;
  SCREEN* screen_ = nullptr;
  FILE* input_ = nullptr;
  bool ownInput_ = false;
  int inputFd_ = -1;
  int outputFd_ = -1;
  bool active_ = false;
  bool utf8_ = false;
  bool colours_ = false;
  termios savedSettings_{};
  bool haveSavedSettings_ = false;
  int crashSlot_ = -1;

  std::deque<KeyStroke> keys_;
  std::optional<ScreenPainter> painter_;
  std::string output_;
  bool fullRedraw_ = true;
  uint64_t shownGeneration_ = 0;
  int shownCursorColumn_ = 0;
  int shownCursorRow_ = 0;
  bool pending_ = false;
  int64_t lastPresentMs_ = 0;
};

void RestoreActiveConsoleAtExit() {
  if (activeConsole != nullptr) activeConsole->Restore();
}

bool UsesUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

bool CursesConsole::Start() {
  outputFd_ = STDOUT_FILENO;
  if (isatty(STDIN_FILENO)) {
    input_ = stdin;
  } else {
    input_ = std::fopen("/dev/tty", "r");
    if (input_ == nullptr) return false;
    ownInput_ = true;
  }
  inputFd_ = fileno(input_);

  std::setlocale(LC_ALL, "");
  if (!UsesUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
  // Numbers are formatted the same whatever the operator's locale.
  std::setlocale(LC_NUMERIC, "C");
  utf8_ = UsesUtf8();

  haveSavedSettings_ = tcgetattr(outputFd_, &savedSettings_) == 0;
  set_escdelay(25);  // an Escape key alone is told from a key sequence quickly
  // Raw mode makes Ctrl-Z a key; with job control's stop ignored from the
  // start, ncurses leaves it alone instead of setting it aside around every
  // screen update (two system calls each time the door is about to sleep).
  std::signal(SIGTSTP, SIG_IGN);
  screen_ = newterm(nullptr, stdout, input_);
  if (screen_ == nullptr) {
    const char* term = std::getenv("TERM");
    if (!StandardErrorReachesACaller())
      std::fprintf(stderr, "Local console off: terminal type \"%s\" unknown.\r\n", term != nullptr ? term : "");
    if (ownInput_) std::fclose(input_);
    input_ = nullptr;
    return false;
  }
  set_term(screen_);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  // Keys are read when a poll says so: no looking for typed-ahead keys
  // during every update.
  typeahead(-1);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  curs_set(1);
  // ncurses sets the terminal up and reads its keys; the screen is painted
  // from here (screen_painter.h), one write for each update, since ncurses
  // writes out its buffer at every cursor move.
  refresh();
  colours_ = has_colors() && tigetnum("colors") >= 8;
  painter_.emplace(TerminalStrings(), LINES, COLS);
  DefineKeyVariants();

  if (haveSavedSettings_) {
    emergency.settings = savedSettings_;
    PrepareEmergencyBytes();
    crashSlot_ = RememberForCrash({outputFd_, emergency.bytes, emergency.length, &emergency.settings, -1});
  }
  InstallCrashHandlers();
  active_ = true;
  activeConsole = this;
  static bool atexitRegistered = false;
  if (!atexitRegistered) {
    std::atexit(RestoreActiveConsoleAtExit);
    atexitRegistered = true;
  }
  return true;
}

PainterStrings CursesConsole::TerminalStrings() const {
  PainterStrings strings;
  strings.moveTo = [cup = Capability("cup")](int row, int column) {
    return WithoutPadding(tiparm(cup.c_str(), row, column));
  };
  strings.cursorLeft = Capability("cub1");
  strings.clearScreen = Capability("clear");
  for (int ch = 0; ch < 256; ++ch) {
    strings.attribute[ch] = AttributeSequence(static_cast<uint8_t>(ch), colours_);
    if (utf8_) {
      AppendUtf8(Cp437Glyph(static_cast<uint8_t>(ch)), strings.glyph[ch]);
      strings.singleWidth[ch] = wcwidth(static_cast<wchar_t>(Cp437Glyph(static_cast<uint8_t>(ch)))) == 1;
    } else {
      strings.glyph[ch] = std::string(1, static_cast<char>(AsciiGlyph(static_cast<uint8_t>(ch))));
      strings.singleWidth[ch] = true;
    }
  }
  strings.lastCellScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  return strings;
}

void CursesConsole::Restore() {
  if (!active_) return;
  active_ = false;
  ForgetForCrash(crashSlot_);
  crashSlot_ = -1;
  // ncurses did not see what was painted: the attributes are reset here,
  // and the cursor's place is given as unknown so that ncurses moves it to
  // the last line in full.
  WriteOut(Capability("sgr0"));
  mvcur(-1, -1, LINES - 1, 0);
  endwin();
  if (haveSavedSettings_) tcsetattr(outputFd_, TCSADRAIN, &savedSettings_);
  delscreen(screen_);
  screen_ = nullptr;
  if (ownInput_ && input_ != nullptr) std::fclose(input_);
  input_ = nullptr;
  if (activeConsole == this) activeConsole = nullptr;
}

// --- Output --------------------------------------------------------------------------

int CursesConsole::PresentDueInMs() const {
  if (!active_ || !pending_) return -1;
  const int64_t due = lastPresentMs_ + kPresentIntervalMs - MonotonicMs();
  return due > 0 ? static_cast<int>(due) : 0;
}

void CursesConsole::Present(const TextScreen& screen, Pace pace) {
  if (!active_) return;
  const bool changed = fullRedraw_ || screen.generation != shownGeneration_ ||
                       screen.cursorColumn != shownCursorColumn_ || screen.cursorRow != shownCursorRow_;
  if (!changed) return;
  const int64_t now = MonotonicMs();
  if (pace == Pace::Throttled && now - lastPresentMs_ < kPresentIntervalMs) {
    pending_ = true;
    return;
  }
  Draw(screen);
  lastPresentMs_ = now;
  pending_ = false;
}

void CursesConsole::Draw(const TextScreen& screen) {
  // A terminal smaller than the screen shows its top-left part.
  if (fullRedraw_) painter_->Resize(LINES, COLS);
  output_.clear();
  painter_->Paint(screen, output_);
  WriteOut(output_);
  fullRedraw_ = false;
  shownGeneration_ = screen.generation;
  shownCursorColumn_ = screen.cursorColumn;
  shownCursorRow_ = screen.cursorRow;
}

// The whole update in one write, more only when the terminal takes it in
// pieces; a non-blocking terminal that takes nothing for half a second
// loses the rest rather than holding up the door.
void CursesConsole::WriteOut(const std::string& bytes) {
  std::size_t done = 0;
  int stalls = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(outputFd_, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      stalls = 0;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++stalls < 50) {
      pollfd fd{outputFd_, POLLOUT, 0};
      poll(&fd, 1, 10);
      continue;
    }
    return;
  }
}

// --- Input -----------------------------------------------------------------------------

bool CursesConsole::KeyWaiting() {
  if (!active_) return false;
  Pump();
  return !keys_.empty();
}

KeyStroke CursesConsole::ReadKey() {
  if (!active_) {
    for (;;) pause();
  }
  for (;;) {
    Pump();
    if (!keys_.empty()) {
      const KeyStroke key = keys_.front();
      keys_.pop_front();
      return key;
    }
    pollfd fd{inputFd_, POLLIN, 0};
    poll(&fd, 1, -1);
  }
}

void CursesConsole::Pump() {
  for (;;) {
    const int key = wgetch(stdscr);
    if (key == ERR) return;
    Translate(key);
  }
}

// PC scan codes of the extended keys.
constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;
constexpr uint8_t kScanHome = 0x47, kScanEnd = 0x4F, kScanPageUp = 0x49, kScanPageDown = 0x51;
constexpr uint8_t kScanInsert = 0x52, kScanDelete = 0x53, kScanCentre = 0x4C, kScanShiftTab = 0x0F;
constexpr uint8_t kScanF1 = 0x3B, kScanF11 = 0x85, kScanF12 = 0x86, kScanAltH = 0x23;
constexpr int kCtrlC = 3, kEscape = 27, kDelete = 127;

void CursesConsole::Translate(int key) {
  switch (key) {
    case kCtrlC:
      // Stands for Ctrl-Break: it ends the run whoever is on line. The
      // handler does not return.
      if (onCtrlC_) {
        keys_.clear();
        onCtrlC_();
      }
      Push({kCtrlC, 0});
      return;
    case kEscape: {
      // ncurses has already waited for the rest of any key sequence; an
      // "h" right behind the Escape is the terminal's Alt-H.
      const int next = wgetch(stdscr);
      if (next == 'h' || next == 'H') {
        Push({0, kScanAltH});
        return;
      }
      if (next == '[' || next == 'O') {
        SkipUnknownSequence();
        return;
      }
      Push({kEscape, 0});
      if (next != ERR) Translate(next);
      return;
    }
    case kDelete:
    case KEY_BACKSPACE:
      Push({8, 0});
      return;
    case KEY_ENTER:
      Push({13, 0});
      return;
    case KEY_RESIZE:
      fullRedraw_ = true;
      return;
    case KEY_UP: Push({0, kScanUp}); return;
    case KEY_DOWN: Push({0, kScanDown}); return;
    case KEY_LEFT: Push({0, kScanLeft}); return;
    case KEY_RIGHT: Push({0, kScanRight}); return;
    case KEY_HOME:
    case KEY_A1: Push({0, kScanHome}); return;
    case KEY_END:
    case KEY_C1: Push({0, kScanEnd}); return;
    case KEY_PPAGE:
    case KEY_A3: Push({0, kScanPageUp}); return;
    case KEY_NPAGE:
    case KEY_C3: Push({0, kScanPageDown}); return;
    case KEY_B2: Push({0, kScanCentre}); return;
    case KEY_IC: Push({0, kScanInsert}); return;
    case KEY_DC: Push({0, kScanDelete}); return;
    case KEY_BTAB: Push({0, kScanShiftTab}); return;
    default:
      break;
  }
  if (key >= KEY_F(1) && key <= KEY_F(10)) {
    Push({0, static_cast<uint8_t>(kScanF1 + (key - KEY_F(1)))});
  } else if (key == KEY_F(11)) {
    Push({0, kScanF11});
  } else if (key == KEY_F(12)) {
    Push({0, kScanF12});
  } else if (key >= 0x80 && key <= 0xFF) {
    TranslateHighByte(key);
  } else if (key >= 0 && key < 0x80) {
    Push({static_cast<uint8_t>(key), 0});
  }
  // Any other key the terminal knows has no PC counterpart and is dropped.
}

// The rest of a key sequence ncurses does not know (ESC "[" or ESC "O"
// already read): parameter and intermediate bytes up to the final byte. It
// is dropped rather than seen as Escape and a few letters.
void CursesConsole::SkipUnknownSequence() {
  for (int length = 0; length < 32; ++length) {
    const int next = wgetch(stdscr);
    if (next == ERR || next >= KEY_MIN) return;
    if (next >= 0x40 && next <= 0x7E) return;
    if (next < 0x20) {  // not part of a sequence after all
      Translate(next);
      return;
    }
  }
}

// A byte with the high bit set: the start of a UTF-8 character (typed
// letters such as "é" become their code page 437 byte), or, on its own, a
// meta key (meta-h is the terminal's other form of Alt-H).
void CursesConsole::TranslateHighByte(int lead) {
  int expected = 0;
  char32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    expected = 1;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    expected = 2;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    expected = 3;
    code = lead & 0x07;
  }
  bool valid = utf8_ && expected > 0;
  int got = 0;
  if (valid) {
    wtimeout(stdscr, 20);  // the rest of a character comes with its first byte
    for (; got < expected; ++got) {
      const int next = wgetch(stdscr);
      if (next == ERR) break;
      if ((next & 0xC0) != 0x80) {
        ungetch(next);
        break;
      }
      code = (code << 6) | static_cast<char32_t>(next & 0x3F);
    }
    nodelay(stdscr, TRUE);
    valid = got == expected;
  }
  uint8_t byte = 0;
  if (valid) {
    if (Cp437Byte(code, byte)) Push({byte, 0});
    return;
  }
  if (got == 0 && (lead == (0x80 | 'h') || lead == (0x80 | 'H'))) {
    Push({0, kScanAltH});
  } else if (!utf8_) {
    Push({static_cast<uint8_t>(lead), 0});
  }
}

}  // namespace

std::unique_ptr<Console> MakeConsole(std::function<void()> onCtrlC) {
  if (isatty(STDOUT_FILENO)) {
    auto console = std::make_unique<CursesConsole>(std::move(onCtrlC));
    if (console->Start()) return console;
  }
  return std::make_unique<HeadlessConsole>();
}

}  // namespace platform
