// The caller's bytes on the line: telnet through libtelnet, and the caller's
// character set.
#include <stddef.h>  // libtelnet.h needs size_t declared before it

#include <libtelnet.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/posix_line.h"
#include "platform/rlogin_handshake.h"

namespace platform {
namespace {

constexpr uint8_t kEsc = 0x1B, kCr = '\r', kLf = '\n', kBs = 0x08, kBel = 0x07;

// CHARSET (RFC 2066), which libtelnet has no name for, and its messages.
constexpr unsigned char kTeloptCharset = 42;
constexpr char kCharsetRequest = 1, kCharsetAccepted = 2, kCharsetRejected = 3;
// What the door asks the client to choose from: the two it can speak.
const char kCharsetOffer[] = "\x01;UTF-8;IBM437";

// The options the program takes part in; libtelnet refuses every other one
// on its own (WONT / DONT). The program echoes what it wants shown, so the
// caller's terminal must not echo: ECHO is ours only. TERMINAL-TYPE and
// CHARSET are not in the table: offered by the client unasked they are
// refused, and only the door's own questions (AskCharset) open them, which
// libtelnet's option state follows without the table.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// A character set's name as RFC 2066 carries it (IANA's names and their
// usual aliases).
LineFacts::Charset CharsetNamed(const std::string& name) {
  static const char* const kUtf8[] = {"UTF-8", "UTF8"};
  static const char* const kCp437[] = {"IBM437", "CP437", "IBM-437", "437", "CSPC8CODEPAGE437"};
  for (const char* utf8 : kUtf8)
    if (strcasecmp(name.c_str(), utf8) == 0) return LineFacts::Charset::Utf8;
  for (const char* cp437 : kCp437)
    if (strcasecmp(name.c_str(), cp437) == 0) return LineFacts::Charset::Cp437;
  return LineFacts::Charset::Unknown;
}

// The bytes that stay themselves in UTF-8: the controls of the output's own
// sequences. Every other control-range byte is drawn as its glyph, as the
// local screen draws it.
bool StaysAsItIs(uint8_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return true;
  return ch == kEsc || ch == kCr || ch == kLf || ch == kBs || ch == kBel;
}

// libtelnet 0.21 leaves the error code of its warnings unset (reading it
// would read garbage), so the overflow is known by its message.
bool IsSubnegotiationOverflow(const telnet_event_t::error_t& error) {
  return error.msg != nullptr && std::strstr(error.msg, "subnegotiation buffer size limit") != nullptr;
}

}  // namespace

LineCodec::LineCodec(Protocol protocol, Charset charset) : utf8_(charset == Charset::Utf8) {
  if (protocol == Protocol::Telnet) {
    telnet_ = telnet_init(kOptions, &LineCodec::OnTelnetEvent, 0, this);
    if (telnet_ == nullptr) std::abort();  // out of memory at start-up
  }
}

LineCodec::~LineCodec() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void LineCodec::OnTelnetEvent(telnet_t*, telnet_event_t* event, void* self) {
  LineCodec& codec = *static_cast<LineCodec*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      if (codec.inLongSubnegotiation_) break;
      for (std::size_t i = 0; i < event->data.size; ++i)
        codec.Deliver(static_cast<uint8_t>(event->data.buffer[i]));
      break;
    case TELNET_EV_SEND:
      if (codec.out_ != nullptr) codec.out_->append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_WARNING:
    case TELNET_EV_ERROR:
      // A subnegotiation longer than libtelnet keeps: it gives up on it and
      // reads the rest as data. The rest is still the caller's terminal
      // talking, not keys, up to its IAC SE.
      if (IsSubnegotiationOverflow(event->error)) codec.inLongSubnegotiation_ = true;
      break;
    case TELNET_EV_IAC:
      if (event->iac.cmd == TELNET_SE) codec.inLongSubnegotiation_ = false;
      break;
    case TELNET_EV_WILL:
      if (event->neg.telopt == TELNET_TELOPT_TTYPE && codec.ttypePending_ && !codec.ttypeAsked_) {
        codec.ttypeAsked_ = true;
        telnet_ttype_send(codec.telnet_);
      }
      break;
    case TELNET_EV_WONT:
      if (event->neg.telopt == TELNET_TELOPT_TTYPE) codec.ttypePending_ = false;
      break;
    case TELNET_EV_DO:
      if (event->neg.telopt == kTeloptCharset && codec.charsetPending_)
        telnet_subnegotiation(codec.telnet_, kTeloptCharset, kCharsetOffer, sizeof kCharsetOffer - 1);
      break;
    case TELNET_EV_DONT:
      if (event->neg.telopt == kTeloptCharset) codec.charsetPending_ = false;
      break;
    case TELNET_EV_TTYPE:
      // Only the answer to the door's own SEND, sent after the client's WILL.
      if (event->ttype.cmd == TELNET_TTYPE_IS && codec.ttypePending_ && codec.ttypeAsked_) {
        codec.ttypePending_ = false;
        bool known = false;
        const bool utf8 = TerminalTypeIsUtf8(event->ttype.name != nullptr ? event->ttype.name : "", known);
        if (known) codec.ttypeCharset_ = utf8 ? LineFacts::Charset::Utf8 : LineFacts::Charset::Cp437;
      }
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event->sub.telopt == kTeloptCharset) codec.OnCharsetSubnegotiation(event->sub.buffer, event->sub.size);
      break;
    default:
      // Negotiation is answered by libtelnet itself (through SEND); commands,
      // subnegotiations and protocol errors carry nothing for the game.
      break;
  }
}

void LineCodec::Start(std::string& out) {
  if (telnet_ == nullptr) return;
  out_ = &out;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  out_ = nullptr;
}

void LineCodec::AskCharset(std::string& out) {
  if (telnet_ == nullptr || ttypePending_ || charsetPending_) return;
  out_ = &out;
  ttypePending_ = charsetPending_ = true;
  // The SEND waits for the client's WILL (RFC 1091 lets a server ask only
  // once the client has agreed): a client that refuses, or never answers,
  // is never asked. A client whose board agreed on the option before
  // handing the line over ignores this DO and so is not asked either; its
  // character set comes from CHARSET or from the caller.
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
  telnet_negotiate(telnet_, TELNET_WILL, kTeloptCharset);
  out_ = nullptr;
}

void LineCodec::WatchForRefusals(const uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const uint8_t byte = data[i];
    switch (scan_) {
      case Scan::Data: scan_ = byte == TELNET_IAC ? Scan::Iac : Scan::Data; break;
      case Scan::Iac:
        if (byte == TELNET_WILL || byte == TELNET_WONT || byte == TELNET_DO || byte == TELNET_DONT) {
          scanVerb_ = byte;
          scan_ = Scan::Option;
        } else {
          scan_ = byte == TELNET_SB ? Scan::Sub : Scan::Data;
        }
        break;
      case Scan::Option:
        if (scanVerb_ == TELNET_WONT && byte == TELNET_TELOPT_TTYPE) ttypePending_ = false;
        if (scanVerb_ == TELNET_DONT && byte == kTeloptCharset) charsetPending_ = false;
        scan_ = Scan::Data;
        break;
      case Scan::Sub: scan_ = byte == TELNET_IAC ? Scan::SubIac : Scan::Sub; break;
      case Scan::SubIac: scan_ = byte == TELNET_SE ? Scan::Data : Scan::Sub; break;
    }
  }
}

LineFacts::Charset LineCodec::SaidCharset() const {
  return charsetCharset_ != LineFacts::Charset::Unknown ? charsetCharset_ : ttypeCharset_;
}

// ACCEPTED or REJECTED answer the door's REQUEST; a REQUEST of the client's
// own is answered with the first of its sets the door speaks.
void LineCodec::OnCharsetSubnegotiation(const char* data, std::size_t size) {
  if (size == 0) return;
  const std::string rest(data + 1, size - 1);
  if (data[0] == kCharsetAccepted) {
    charsetPending_ = false;
    charsetCharset_ = CharsetNamed(rest);
  } else if (data[0] == kCharsetRejected) {
    charsetPending_ = false;
  } else if (data[0] == kCharsetRequest && !rest.empty()) {
    // <separator> name <separator> name ...; a "[TTABLE]" version first is
    // not looked at (the door keeps no translation tables).
    std::string list = rest;
    if (list.rfind("[TTABLE]", 0) == 0 && list.size() > 9) list = list.substr(9);
    const char separator = list[0];
    std::string chosen;
    for (std::size_t at = 1; at <= list.size() && chosen.empty();) {
      std::size_t end = list.find(separator, at);
      if (end == std::string::npos) end = list.size();
      const std::string name = list.substr(at, end - at);
      if (CharsetNamed(name) != LineFacts::Charset::Unknown) chosen = name;
      at = end + 1;
    }
    if (chosen.empty()) {
      const char rejected = kCharsetRejected;
      telnet_subnegotiation(telnet_, kTeloptCharset, &rejected, 1);
      return;
    }
    charsetPending_ = false;
    charsetCharset_ = CharsetNamed(chosen);
    const std::string accepted = std::string(1, kCharsetAccepted) + chosen;
    telnet_subnegotiation(telnet_, kTeloptCharset, accepted.data(), accepted.size());
  }
}

void LineCodec::Encode(uint8_t ch, std::string& out) {
  std::string bytes;
  if (utf8_ && !StaysAsItIs(ch)) {
    AppendUtf8(Cp437Glyph(ch), bytes);
  } else {
    bytes.push_back(static_cast<char>(ch));
  }
  if (telnet_ == nullptr) {
    out += bytes;
    return;
  }
  out_ = &out;
  telnet_send(telnet_, bytes.data(), bytes.size());
  out_ = nullptr;
}

void LineCodec::Decode(const uint8_t* data, std::size_t size, std::string& keys, std::string& out) {
  keys_ = &keys;
  out_ = &out;
  if (telnet_ != nullptr) {
    if (ttypePending_ || charsetPending_) WatchForRefusals(data, size);
    telnet_recv(telnet_, reinterpret_cast<const char*>(data), size);
  } else {
    for (std::size_t i = 0; i < size; ++i) DeliverCharacter(data[i]);
  }
  keys_ = nullptr;
  out_ = nullptr;
}

// A data byte that came through telnet: a telnet Enter is CR LF or CR NUL,
// of which the door wants the CR alone (a NUL would start an extended key).
void LineCodec::Deliver(uint8_t byte) {
  const bool afterCr = afterCr_;
  afterCr_ = byte == kCr;
  if (afterCr && (byte == kLf || byte == 0)) return;
  DeliverCharacter(byte);
}

void LineCodec::DeliverCharacter(uint8_t byte) {
  if (keys_ == nullptr) return;
  if (!utf8_) {
    keys_->push_back(static_cast<char>(byte));
    return;
  }
  if (missing_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      partial_ = (partial_ << 6) | (byte & 0x3F);
      if (--missing_ == 0) {
        uint8_t key = 0;
        // Below 80h only an overlong form can end here: dropped with the rest.
        if (partial_ >= 0x80 && Cp437Byte(partial_, key)) keys_->push_back(static_cast<char>(key));
      }
      return;
    }
    missing_ = 0;  // a broken character; the byte starts afresh
  }
  if (byte < 0x80) {
    keys_->push_back(static_cast<char>(byte));
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    partial_ = byte & 0x1F;
    missing_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    partial_ = byte & 0x0F;
    missing_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    partial_ = byte & 0x07;
    missing_ = 3;
  }
  // Any other byte cannot begin a character and is dropped.
}

}  // namespace platform
