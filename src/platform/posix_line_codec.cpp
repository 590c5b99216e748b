// The caller's bytes on the line: telnet through libtelnet, and the caller's
// character set.
#include <stddef.h>  // libtelnet.h needs size_t declared before it

#include <libtelnet.h>

#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/posix_line.h"

namespace platform {
namespace {

constexpr uint8_t kEsc = 0x1B, kCr = '\r', kLf = '\n', kBs = 0x08, kBel = 0x07;

// The options the program takes part in; libtelnet refuses every other one
// on its own (WONT / DONT). The program echoes what it wants shown, so the
// caller's terminal must not echo: ECHO is ours only.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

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
