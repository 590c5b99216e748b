// What a COM port is (QUABBLER_COM<n> or a drop file), the caller's
// character set, the board's signals and the owner of the standard streams.
#include <fcntl.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/posix_line.h"

extern char** environ;

namespace platform {
namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// A whole decimal number from 0 to `highest`, nothing else.
std::optional<long> DecimalUpTo(const std::string& text, long highest) {
  // Ten digits at most keep the value at or below 9999999999, which a 64-bit long holds, so the
  // limit can wait until after the loop. Signs and blanks are refused; leading zeros pass, so 007
  // gives 7.
  if (text.empty() || text.size() > 10) return std::nullopt;
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > highest) return std::nullopt;
  return value;
}

// "<host>:<port>", the host of an IPv6 address in brackets.
bool SplitHostAndPort(const std::string& text, std::string& host, std::string& service) {
  std::size_t colon;
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find(']');
    // The length is tested before the character after the bracket is read. For [::1]:23 the
    // bracket closes at 4, the host is the three characters from 1, and the colon is at 5.
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
    host = text.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    if (host.find(':') != std::string::npos) return false;  // an IPv6 address needs its brackets
  }
  service = text.substr(colon + 1);
  // value_or(0) makes a bad number and port 0 fail alike. host and service are already written
  // when this returns false, so the caller must drop them.
  return !host.empty() && DecimalUpTo(service, 65535).value_or(0) > 0;
}

volatile std::sig_atomic_t endRequested = 0;

// A handler may interrupt any code, so this one just sets the flag; a wait such as the poll in
// ConnectTo looks at it through LineEndRequested.
void OnBoardSignal(int) { endRequested = 1; }

// Names the owner once streamsClaimed is true; before that its value means nothing.
StreamsUser streamsUser = StreamsUser::Console;
bool streamsClaimed = false;

}  // namespace

std::optional<LineSpec> ParseLineSpec(const std::string& text) {
  LineSpec form;
  if (text.empty()) return std::nullopt;
  if (strcasecmp(text.c_str(), "stdio") == 0 || strcasecmp(text.c_str(), "telnet:stdio") == 0) {
    form.kind = LineSpec::Kind::Stdio;
    form.telnet = text.size() > 5;
    return form;
  }
  struct Prefix {
    const char* text;
    LineSpec::Kind kind;
    bool telnet;
    bool rlogin = false;
  };
  // "telnet-tcp:" before "telnet:" would not matter (the colon differs), but
  // the longer prefix first reads more plainly.
  static const Prefix kPrefixes[] = {
      {"telnet-tcp:", LineSpec::Kind::Tcp, true},
      {"tcp:", LineSpec::Kind::Tcp, false},
      {"telnet:", LineSpec::Kind::Socket, true},
      {"socket:", LineSpec::Kind::Socket, false},
      {"rlogin:", LineSpec::Kind::Socket, false, true},
  };
  for (const Prefix& prefix : kPrefixes) {
    if (!StartsWithNoCase(text, prefix.text)) continue;
    const std::string rest = text.substr(std::string(prefix.text).size());
    form.kind = prefix.kind;
    form.telnet = prefix.telnet;
    form.rlogin = prefix.rlogin;
    if (prefix.kind == LineSpec::Kind::Socket) {
      const std::optional<long> fd = DecimalUpTo(rest, 1 << 30);
      if (!fd) return std::nullopt;
      form.fd = static_cast<int>(*fd);
    } else if (!SplitHostAndPort(rest, form.host, form.service)) {
      return std::nullopt;
    }
    return form;
  }
  form.kind = LineSpec::Kind::Device;
  form.path = text;
  return form;
}

bool CallerCharsetIsUtf8() {
  const char* charset = std::getenv("QUABBLER_CHARSET");
  return charset != nullptr && (strcasecmp(charset, "utf8") == 0 || strcasecmp(charset, "utf-8") == 0);
}

namespace {

// The files the caller's lines were opened on (device and inode), kept past
// their closing: the operator's lines are printed after the line is gone.
struct FileIdentity {
  dev_t device;
  ino_t inode;
};
std::vector<FileIdentity> lineFiles;

void NoteLineFile(int fd) {
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0) lineFiles.push_back({st.st_dev, st.st_ino});
}

std::unique_ptr<LineTransport> OpenLineOfKind(const LineSpec& form) {
  switch (form.kind) {
    case LineSpec::Kind::Device: return OpenDeviceLine(form.path);
    case LineSpec::Kind::Stdio: return OpenStdioLine();
    case LineSpec::Kind::Socket: return OpenSocketLine(form.fd);
    case LineSpec::Kind::Tcp: return ConnectTcpLine(form.host, form.service);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<LineTransport> OpenLine(const LineSpec& form) {
  std::unique_ptr<LineTransport> line = OpenLineOfKind(form);
  if (line != nullptr) {
    NoteLineFile(line->InputFd());
    NoteLineFile(line->OutputFd());
  }
  return line;
}

bool StandardErrorReachesACaller() {
  struct stat err {};
  if (fstat(STDERR_FILENO, &err) != 0) return false;
  for (const FileIdentity& file : lineFiles)
    if (file.device == err.st_dev && file.inode == err.st_ino) return true;
  // A socket to an internet peer is a caller's connection whatever line
  // was opened (inetd hands the one socket over as all three streams, and
  // a call refused before its line opened still has it there); the
  // operator's journal is a local socket.
  return S_ISSOCK(err.st_mode) && !PeerAddressOf(STDERR_FILENO).empty();
}

bool LineLooksUsable(const LineSpec& form) {
  struct stat st {};
  switch (form.kind) {
    case LineSpec::Kind::Socket: {
      int type = 0;
      socklen_t length = sizeof type;
      // OpenSocketLine relies on this before it duplicates the number: an open file that is not a
      // socket, or a datagram socket, is turned away.
      return fstat(form.fd, &st) == 0 && S_ISSOCK(st.st_mode) &&
             getsockopt(form.fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
    }
    case LineSpec::Kind::Stdio:
      return fstat(STDIN_FILENO, &st) == 0 && fstat(STDOUT_FILENO, &st) == 0;
    case LineSpec::Kind::Device:
    case LineSpec::Kind::Tcp:
      return true;  // only opening tells
  }
  return false;
}

void InstallLineSignalHandlers() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // Installed whatever the disposition inherited: a board or a shell that
  // started the door under nohup (SIGHUP ignored) still ends the call with
  // SIGHUP when the caller hangs up, and SIGTERM still ends it.
  for (const int signal : {SIGHUP, SIGTERM}) {
    // No SA_RESTART: a wait in poll ends at once and looks at the flag.
    struct sigaction board {};
    board.sa_handler = OnBoardSignal;
    sigemptyset(&board.sa_mask);
    sigaction(signal, &board, nullptr);
  }
}

bool LineEndRequested() { return endRequested != 0; }

void ResetLineEndRequest() { endRequested = 0; }

bool StandardStreamsAreTheLine() { return streamsClaimed && streamsUser == StreamsUser::Line; }

bool EnvironmentGivesStreamsToLine() {
  static const std::string kPrefix = "QUABBLER_COM";
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string pair = *entry;
    const std::size_t eq = pair.find('=');
    // The name must be longer than the 12-character prefix: QUABBLER_COM2=stdio has its equals
    // sign at 13 and gives the number 2. A name like QUABBLER_COMMENT gets past here and fails the
    // number test below.
    if (eq == std::string::npos || eq <= kPrefix.size() || pair.compare(0, kPrefix.size(), kPrefix) != 0) continue;
    const std::string number = pair.substr(kPrefix.size(), eq - kPrefix.size());
    if (!DecimalUpTo(number, 1 << 30)) continue;
    const std::optional<LineSpec> form = ParseLineSpec(pair.substr(eq + 1));
    if (form && form->kind == LineSpec::Kind::Stdio) return true;
  }
  return false;
}

bool ClaimStandardStreams(StreamsUser user) {
  // The first claim holds for the life of the process. The same user may ask again and gets true;
  // the other gets false.
  if (!streamsClaimed) {
    streamsClaimed = true;
    streamsUser = user;
  }
  return streamsUser == user;
}

}  // namespace platform
