// The caller's line on Linux, in the layers under the serial device
// (posix_serial.cpp):
//
//   LineSpec       what a COM port is: a terminal device, the standard
//                  streams, an inherited socket or a connection back to the
//                  board, with or without telnet (QUABBLER_COM<n>, or a drop
//                  file through Platform::SetLineOverride);
//   LineCodec      what the program's bytes become on the line and back:
//                  telnet (through libtelnet) and the caller's character set;
//   LineTransport  the descriptors themselves, never blocking.
//
// SIGHUP and SIGTERM from the board count as the caller gone: they set a flag
// that makes the carrier read as lost (posix_line_spec.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/posix_platform.h"

struct telnet_t;
union telnet_event_t;

namespace platform {

// --- What the line is -----------------------------------------------------------

struct LineSpec {
  enum class Kind { Device, Stdio, Socket, Tcp };
  Kind kind = Kind::Device;
  std::string path;      // Device: the terminal device to open
  int fd = -1;           // Socket: the inherited descriptor
  std::string host;      // Tcp: where the board listens
  std::string service;   // Tcp: its port number
  bool telnet = false;   // Socket, Tcp, Stdio: telnet is spoken on the line
  bool rlogin = false;   // Socket: the line opens with the rlogin handshake
};

// The forms, prefixes matched without regard to case:
//   "stdio"                      the standard input and output
//   "telnet:stdio"               the same, speaking telnet (a WebSocket
//                                bridge such as websocketd, whose pipes
//                                carry a browser's telnet)
//   "socket:<fd>", "telnet:<fd>" an inherited connected socket
//   "rlogin:<fd>"                the same, opening with the rlogin handshake
//   "tcp:<host>:<port>", "telnet-tcp:<host>:<port>"
//                                a connection to the board (an IPv6 host is
//                                written in brackets)
//   anything else                the path of a terminal device
// Nothing when the text is empty or one of the forms with a bad value.
std::optional<LineSpec> ParseLineSpec(const std::string& text);

// QUABBLER_CHARSET=utf8 (or utf-8): the caller's terminal shows UTF-8.
bool CallerCharsetIsUtf8();

// --- What the bytes become ---------------------------------------------------------

class LineCodec {
 public:
  // Whether telnet is spoken on the line, and the caller's character set.
  enum class Protocol : uint8_t { Plain, Telnet };
  enum class Charset : uint8_t { Cp437, Utf8 };

  LineCodec(Protocol protocol, Charset charset);
  // The caller's character set from now on.
  void SetUtf8(bool utf8) { utf8_ = utf8; }

  // Asks a telnet client for its terminal type (TERMINAL-TYPE) and offers
  // to agree on a character set (CHARSET); the answers come with Decode.
  void AskCharset(std::string& out);
  // What the caller's telnet client said of its character set: a CHARSET
  // answer (RFC 2066) over a TERMINAL-TYPE; Unknown until either told.
  LineFacts::Charset SaidCharset() const;
  // True while the client has still to answer the door's questions about
  // its terminal type or character set; a terminal type that told the
  // character set needs no CHARSET answer to wait for.
  bool StillNegotiating() const {
    return ttypePending_ || (charsetPending_ && ttypeCharset_ == LineFacts::Charset::Unknown);
  }
  ~LineCodec();
  LineCodec(const LineCodec&) = delete;
  LineCodec& operator=(const LineCodec&) = delete;

  // What the line opens with: the telnet options the program offers (it
  // echoes, suppresses go-ahead and speaks binary both ways).
  void Start(std::string& out);

  // One character of the program's output as the line carries it. In UTF-8
  // the control bytes of the output's own sequences (ESC, CR, LF, BS, BEL)
  // stay as they are and every other byte becomes its glyph's character;
  // telnet doubles the byte FFh.
  void Encode(uint8_t ch, std::string& out);

  // Bytes from the line: the caller's characters are appended to `keys` and
  // whatever the protocol must answer to `out`, in the order it arose.
  // Telnet negotiation is answered and removed, CR NUL and CR LF become CR;
  // in UTF-8 a character becomes its code page 437 byte, and one that code
  // page 437 lacks, or a broken sequence, is dropped.
  void Decode(const uint8_t* data, std::size_t size, std::string& keys, std::string& out);

 private:
  static void OnTelnetEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Deliver(uint8_t byte);
  void DeliverCharacter(uint8_t byte);
  void OnCharsetSubnegotiation(const char* data, std::size_t size);
  void WatchForRefusals(const uint8_t* data, std::size_t size);

  bool utf8_;
  telnet_t* telnet_ = nullptr;
  // Where libtelnet's events go during the call that raised them.
  std::string* keys_ = nullptr;
  std::string* out_ = nullptr;
  bool afterCr_ = false;
  bool inLongSubnegotiation_ = false;
  // libtelnet says nothing when the client refuses an option the door
  // asked for, so the refusals (IAC WONT TTYPE, IAC DONT CHARSET) are looked
  // for in the bytes themselves, outside subnegotiations.
  enum class Scan : uint8_t { Data, Iac, Option, Sub, SubIac };
  Scan scan_ = Scan::Data;
  uint8_t scanVerb_ = 0;
  bool ttypePending_ = false;
  // True once the client's WILL TERMINAL-TYPE has been answered with SEND.
  bool ttypeAsked_ = false;
  bool charsetPending_ = false;
  LineFacts::Charset ttypeCharset_ = LineFacts::Charset::Unknown;
  LineFacts::Charset charsetCharset_ = LineFacts::Charset::Unknown;
  // A UTF-8 character from the caller, still incomplete.
  char32_t partial_ = 0;
  int missing_ = 0;
};

// --- The descriptors ------------------------------------------------------------------

class LineTransport {
 public:
  enum class Io { Done, WouldBlock, Gone };
  virtual ~LineTransport() = default;

  // Neither ever waits. Gone: end of input, a hang-up or an error that only
  // a caller who has left gives (EIO, EPIPE, ECONNRESET).
  virtual Io Read(uint8_t* buffer, std::size_t size, std::size_t& got) = 0;
  virtual Io Write(const uint8_t* data, std::size_t size, std::size_t& written) = 0;

  virtual int InputFd() const = 0;
  virtual int OutputFd() const = 0;
  // Poll events of the input that say the caller has gone, besides
  // POLLHUP, POLLERR and POLLNVAL.
  virtual short ExtraHangUpEvents() const { return 0; }

  // The modem's carrier detect: true where there are no modem lines; false
  // (and `gone` set) when the lines cannot be read any more.
  virtual bool CarrierDetect(bool& gone) {
    (void)gone;
    return true;
  }
  virtual void SetRate(long baud) { (void)baud; }
  // Waits until the device has sent what it holds; false when the line failed.
  virtual bool Drain() { return true; }
  // Throws away what the operating system holds of the caller's input, where
  // it can (a terminal); the rest is read and thrown away by the device.
  virtual void DiscardInput() {}
  // Hangs up: DTR low on a modem line, the connection shut down on a socket.
  virtual void HangUp() {}
  // Puts back what opening changed (terminal modes, descriptor flags). Safe
  // to call more than once, and on the way out of the process.
  virtual void Restore() {}
};

// The line `form` describes, opened and ready; nothing when it cannot be
// used (no such device, not a terminal, not a socket, no connection).
std::unique_ptr<LineTransport> OpenLine(const LineSpec& form);

// The transports behind OpenLine (posix_line_terminal.cpp and
// posix_line_socket.cpp).
std::unique_ptr<LineTransport> OpenDeviceLine(const std::string& path);
std::unique_ptr<LineTransport> OpenStdioLine();
std::unique_ptr<LineTransport> OpenSocketLine(int fd);
std::unique_ptr<LineTransport> ConnectTcpLine(const std::string& host, const std::string& service);

// The numeric address at the other end of socket `fd`; empty when it is
// not a connected internet socket.
std::string PeerAddressOf(int fd);

// How long an rlogin line waits for the whole handshake.
constexpr int kRloginHandshakeMs = 30000;
// The same for a source that holds other calls already (posix_call_slots.h):
// one that opens many connections and sends nothing frees them sooner.
constexpr int kCrowdedHandshakeMs = 5000;

// True when standard error would write to a caller: it is the file of a
// line the program opened (whether still open or not), or a connection to
// an internet peer. The operator's words are never printed there.
bool StandardErrorReachesACaller();

// The caller's address as the program that started the door on the
// standard streams tells it: the peer of a socket there, else REMOTE_ADDR
// (what websocketd and CGI servers set) when it is a numeric IPv4 or IPv6
// address; empty otherwise.
std::string StandardStreamsPeerAddress();

// True when `form` can be opened as far as can be told without opening it:
// a socket descriptor is an open socket, the standard streams are open.
bool LineLooksUsable(const LineSpec& form);

// --- The board's signals ----------------------------------------------------------------

// SIGHUP and SIGTERM set the flag below; SIGPIPE is ignored, so a write to a
// closed socket or pipe fails with EPIPE instead of ending the program.
// Installed by the platform at start, and again after the local console
// has put in its own handlers.
void InstallLineSignalHandlers();
// True once SIGHUP or SIGTERM has arrived: the carrier reads as lost.
bool LineEndRequested();
// Tests: the flag as at program start.
void ResetLineEndRequest();

// How long a wait for room on the line may see the caller take nothing
// before the line counts as gone (a caller whose terminal stopped reading
// would otherwise hold the program in a flush for ever, past its time limit
// and inactivity watch). Tests shorten it.
constexpr int kDefaultLineStallMs = 60000;
void SetLineStallLimitMs(int ms);

// --- The standard streams -----------------------------------------------------------------

// Who uses the standard input and output: the local console (on the
// operator's terminal) or the caller's line (a stdio line). The first to
// claim them keeps them for the run.
enum class StreamsUser { Console, Line };
bool ClaimStandardStreams(StreamsUser user);
// True once the caller's line has claimed them.
bool StandardStreamsAreTheLine();
// True when a QUABBLER_COM<n> of the environment names the standard streams:
// the board has handed them to the caller, and they are the line's from the
// program's first moment, whatever port the start-up goes on to choose and
// however it fails.
bool EnvironmentGivesStreamsToLine();

// The local console, started when it is first used instead of with the
// platform: by then the start-up has opened the caller's line, and a stdio
// line keeps the console off the standard streams (it is headless then; the
// local screen is kept all the same).
std::unique_ptr<Console> MakeDeferredConsole(std::function<void()> onCtrlC);

}  // namespace platform
