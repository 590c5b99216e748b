// The opening of an rlogin connection (RFC 1282): the client sends
//
//   NUL, client-user-name, NUL, server-user-name, NUL, terminal/speed, NUL
//
// and the server answers with one NUL byte; after that both sides speak
// the raw 8-bit stream. Boards that send their callers to a door server put
// their shared secret in the client's user name and "[TAG]alias" in the
// server's. Everything here comes from the network: each field is bounded,
// and anything that is not the handshake is refused, never guessed at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The longest field taken: a board's secret and "[TAG]alias" are well
// within it, and so is any terminal name.
constexpr std::size_t kRloginFieldMax = 128;

class RloginHandshake {
 public:
  enum class State { NeedMore, Complete, Refused };

  // Takes bytes as they come. Once Complete, `used` says how many of this
  // call's bytes were the handshake's (the rest is the caller's first input);
  // Refused says why in Problem(). Bytes after either are not looked at.
  State Feed(const uint8_t* data, std::size_t size, std::size_t& used);
  State Current() const { return state_; }
  const std::string& Problem() const { return problem_; }

  const std::string& ClientUser() const { return fields_[0]; }
  const std::string& ServerUser() const { return fields_[1]; }
  const std::string& Terminal() const { return fields_[2]; }

 private:
  State Refuse(const std::string& why);

  State state_ = State::NeedMore;
  bool started_ = false;  // the leading NUL has come
  int field_ = 0;         // the field being read, 0 to 2
  std::string fields_[3];
  std::string problem_;
};

// True when a terminal type (an rlogin terminal field such as
// "xterm-256color/38400" or "ansi/9600", a telnet TERMINAL-TYPE) names a
// terminal that shows UTF-8 (false for the ANSI-BBS kind, which shows code
// page 437); `known` says whether the name told either way.
bool TerminalTypeIsUtf8(const std::string& terminal, bool& known);

}  // namespace platform
