#include "door/log.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "comm/local_screen.h"
#include "comm/serial.h"
#include "door/clean_name.h"
#include "door/door_state.h"
#include "door/drop_file.h"
#include "door/output.h"
#include "door/reason.h"
#include "platform/platform.h"
#include "util/clock.h"
#include "util/file.h"
#include "util/file_update.h"
#include "util/open_file.h"
#include "util/text.h"

const char* const kLogSeparator = "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";

namespace {

// A message line keeps its CR LF: the message is cut to leave room for it.
constexpr std::size_t kMaxMessage = kMaxText - 2;

// Every message is one line of the log's own: whatever it carries from
// outside (a name, a file's name, a system's reason) holds no control byte
// that could begin a line the sysop tool would count as an entry.
std::string EntryText(const std::string& message) {
  return std::string(kLogSeparator) + "\r\n" + DateText() + "   " + TimeText() + "\r\n" +
         CutText(WithControlsShown(message), kMaxMessage) + "\r\n";
}

// Opens the log, creating it (without cutting one that another node has
// just created) when it is missing. On failure `problem` says why.
OpenFile OpenLog(const std::string& name, std::string* problem) {
  OpenFile log(FileOpen(name, ModeReadWriteShared));
  if (log.IsOpen()) return log;
  // Created without waiting: a FIFO of that name must not hold up the door.
  if (CreateFileIfMissing(name)) log = OpenFile(FileOpen(name, ModeReadWriteShared));
  if (!log.IsOpen() && problem != nullptr) {
    // The system's error ("Is a directory" for one), except for a FIFO or
    // a device, whose open says only "No such device or address".
    const int error = errno;
    const char* notPlain = NotARegularFile(name);
    errno = error;
    *problem = notPlain != nullptr && std::string(notPlain) == "is not a regular file" ? NamedReason(name, notPlain)
                                                                                      : SystemReason(name);
  }
  return log;
}

std::function<void()> callEndingHook;

// The last "Not logged:" line of an entry that could not be written, for
// the operator after the exit.
std::string notLogged;

void RunCallEndingHook() {
  if (!callEndingHook) return;
  // Once: whatever the hook meets, it is not run again on the way out.
  const std::function<void()> hook = std::move(callEndingHook);
  callEndingHook = nullptr;
  hook();
}

// A row of the local screen from `left` to `right`, without the blanks at
// its end.
std::string ShownRow(int row, int left, int right) {
  const platform::TextScreen& screen = platform::Sys().Screen();
  std::string text;
  for (int column = left; column <= right; ++column) {
    const uint8_t ch = screen.At(column, row).ch;
    text.push_back(static_cast<char>(ch == 0 ? ' ' : ch));
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// What the ending shows stays readable after the exit, when the local screen
// is gone: every ending clears the local window before it writes, so the
// window's rows from its top to the cursor hold the ending's text and
// nothing else (rows 24 and 25, the status line, are outside the window).
// Whatever the ending writes there is carried, however it was written.
void KeepEndingForOperator() {
  const ScreenWindow window = ScreenGetWindow();
  const int last = std::min(platform::Sys().Screen().cursorRow, window.bottom);
  std::vector<std::string> rows;
  // A row filled to the window's edge went on in the next one: the two are
  // one line, kept whole, so that the printing folds it between words (or
  // not at all, in a file) rather than where the window's edge fell.
  bool continues = false;
  for (int row = window.top; row <= last; ++row) {
    const std::string shown = ShownRow(row, window.left, window.right);
    if (continues && !rows.empty()) {
      rows.back() += shown;
    } else {
      rows.push_back(shown);
    }
    const uint8_t edge = platform::Sys().Screen().At(window.right, row).ch;
    continues = edge != ' ' && edge != 0;
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::size_t first = 0;
  while (first < rows.size() && rows[first].empty()) ++first;
  // Once, before the ending, unless the ending says it itself.
  if (!notLogged.empty() && std::find(rows.begin(), rows.end(), notLogged) == rows.end())
    platform::Sys().KeepAfterExit(notLogged);
  notLogged.clear();
  for (std::size_t i = first; i < rows.size(); ++i) platform::Sys().KeepAfterExit(rows[i]);
}

}  // namespace

std::string LogFileName() { return DoorName + ".Log"; }

void DoorLog(const std::string& message) {
  std::string problem;
  if (DoorLogEntries({message}, &problem)) return;
  // The sysop reads it after the exit, with the ending: on the screen in
  // the middle of a call it would spoil the caller's picture.
  notLogged = CutText("Not logged: " + ReasonLine(problem));
}

bool DoorLogEntries(const std::vector<std::string>& messages, std::string* problem) {
  const std::string name = LogFileName();
  const OpenFile log = OpenLog(name, problem);
  if (!log.IsOpen()) return false;
  // The one write below lands at the end as a whole even while another node
  // appends at the same moment.
  FileSetAppendMode(log.Handle());
  FileSeek(log.Handle(), SeekFromEnd, 0);
  std::string entries;
  for (const std::string& message : messages) entries += EntryText(message);
  const bool written =
      FileWrite(log.Handle(), entries.data(), static_cast<uint16_t>(entries.size())) == entries.size();
  if (!written && problem != nullptr) *problem = SystemReason(name);
  return written;
}

void DoorLogError(const std::string& entry, const std::string& reasonLine, const std::vector<std::string>& after) {
  std::vector<std::string> entries{entry};
  if (!reasonLine.empty()) entries.push_back(reasonLine);
  entries.insert(entries.end(), after.begin(), after.end());
  std::string problem;
  if (DoorLogEntries(entries, &problem)) return;
  if (ScreenWhereX() != 1) ScreenWrite("\r\n");
  ScreenWrite(CutText("Not logged: " + ReasonLine(problem)) + "\r\n");
}

void SetCallEndingHook(std::function<void()> hook) { callEndingHook = std::move(hook); }

void DoorEndProgram(int code) {
  KeepEndingForOperator();
  platform::Sys().Exit(code);
  std::abort();  // not reached: the platform's exit does not come back
}

void (*DoorFatalHook)() = nullptr;

void DoorFatal(const std::string& message, const std::string& reason) {
  // Taken off first: a fatal error on the hook's own way ends as it is.
  if (void (*hook)() = DoorFatalHook) {
    DoorFatalHook = nullptr;
    hook();
  }
  const std::string why = ReasonLine(reason);
  DoorWrite(CutText("\x1b[0m\x1b[2J\aERROR: " + message + "\r\n"));
  // The reason is the sysop's: file names and system errors are nothing
  // the caller can act on.
  if (!why.empty()) ScreenWrite(why + "\r\n");
  DoorWrite(DoorName + ".exe ABORTING!!!");
  if (ComPort != 0) ComClose();
  RunCallEndingHook();
  DoorLogError(CutText("ERROR: " + message), why);
  DoorEndProgram(ExitFatal);
}

void DoorStartupFatal(const std::string& message, const std::string& reason, const StartupLogging& logging) {
  const std::string why = ReasonLine(reason);
  ScreenClear();
  ScreenWrite('\a');
  ScreenWrite("\r\n");
  ScreenWrite(CutText("ERROR: " + message) + "\r\n");
  if (!why.empty()) ScreenWrite(why + "\r\n");
  ScreenWrite(DoorName + ".exe Aborting!!!\r\n");
  if (logging.logged) DoorLogError(CutText("ERROR: " + message), why, logging.after);
  DoorEndProgram(ExitPortFailure);
}

void DoorExit() {
  DoorWrite("\r\n" + DoorName + " ver " + DoorVersion + "\r\n");
  DoorWrite("Returning you to your regularly scheduled BBS...\r\n");
  if (ComPort != 0) ComClose();
  DoorLog(CutText("Log Out   : " + CallerName + "  Node: " + DecimalText(DropInfo.Node)));
}

void InstallBreakHandler() {
  platform::Sys().SetBreakHandler([] { ScreenWrite("^C\r\n"); });
}
