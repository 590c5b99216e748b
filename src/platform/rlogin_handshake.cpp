/*
 * Collects the three NUL-ended fields that open an rlogin connection and, separately, judges from
 * a terminal's name whether it draws UTF-8. Progress is kept in members, so the bytes may arrive
 * split at any point over several Feed calls.
 */
#include "platform/rlogin_handshake.h"

#include <strings.h>

namespace platform {

RloginHandshake::State RloginHandshake::Refuse(const std::string& why) {
  problem_ = why;
  state_ = State::Refused;
  return state_;
}

RloginHandshake::State RloginHandshake::Feed(const uint8_t* data, std::size_t size, std::size_t& used) {
  used = 0;
  static const char* const kFieldNames[3] = {"client user name", "server user name", "terminal type"};
  // Stops right after the last NUL, so `used` shows the caller where the data following the
  // handshake begins.
  while (state_ == State::NeedMore && used < size) {
    const uint8_t byte = data[used++];
    if (!started_) {
      if (byte != 0) return Refuse("the connection does not begin with the rlogin handshake's NUL");
      started_ = true;
      continue;
    }
    if (byte == 0) {
      // A NUL straight after another ends an empty field, which is accepted. The third one also
      // ends the loop, so `field_` stays within 0 to 2 where it is used as an index.
      if (++field_ == 3) state_ = State::Complete;
      continue;
    }
    std::string& field = fields_[field_];
    if (field.size() >= kRloginFieldMax)
      return Refuse(std::string("the rlogin handshake's ") + kFieldNames[field_] + " is longer than " +
                    std::to_string(kRloginFieldMax) + " bytes");
    field.push_back(static_cast<char>(byte));
  }
  return state_;
}

bool TerminalTypeIsUtf8(const std::string& terminal, bool& known) {
  // Drops what follows a slash: "xterm/38400" becomes "xterm"; without a slash the whole name is
  // kept.
  const std::string name = terminal.substr(0, terminal.find('/'));
  // The BBS terminals draw code page 437; the terminals of today's desktops
  // (xterm and its kin, the Linux console, screen, tmux) draw UTF-8.
  static const char* const kCp437[] = {"ansi", "ansi-bbs", "pcansi", "scoansi", "cp437", "syncterm", "netrunner"};
  static const char* const kUtf8Prefixes[] = {"xterm", "linux", "screen", "tmux", "rxvt", "putty",
                                              "gnome", "konsole", "alacritty", "kitty", "foot", "utf8"};
  known = true;
  for (const char* cp437 : kCp437)
    if (strcasecmp(name.c_str(), cp437) == 0) return false;
  // Prefixes let "xterm-256color" match, while the names above must match whole.
  for (const char* prefix : kUtf8Prefixes)
    if (strncasecmp(name.c_str(), prefix, std::char_traits<char>::length(prefix)) == 0) return true;
  known = false;
  return false;
}

}  // namespace platform
