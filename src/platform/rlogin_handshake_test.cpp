/*
 * Feeds the handshake parser byte strings cut into pieces and checks the state it ends in, the
 * fields it kept and the bytes it left over, then checks what terminal names tell about the
 * character set. Both tests walk a table of cases. One parser lives through all the pieces of a
 * case, so small pieces exercise what it must remember from one Feed to the next.
 */
#include "platform/rlogin_handshake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using State = RloginHandshake::State;

struct Case {
  const char* what;
  std::string bytes;
  std::size_t piece;  // fed in pieces of this many bytes
  State state;
  std::vector<std::string> fields;  // client, server, terminal once complete
  std::string after;                // the bytes after the handshake
  std::string problem;
};

TEST(RloginHandshake, TakesBothFormsInAnyPiecesAndRefusesWhatIsNotTheHandshake) {
  using namespace std::string_literals;
  // One byte past the limit, 129 in all: the shortest field that has to be refused.
  const std::string longField(kRloginFieldMax + 1, 'x');
  // The s suffix keeps the NULs: a plain literal made into a std::string would end at its first
  // NUL, which in most rows is the very first byte.
  const Case cases[] = {
      {"door-party form in one piece", "\0secret-of-sixteen\0[DOVE]bob\0ansi-bbs/38400\0"s, 100, State::Complete,
       {"secret-of-sixteen", "[DOVE]bob", "ansi-bbs/38400"}, "", ""},
      {"byte by byte, with the caller's first key behind it", "\0s\0[OWL]Bob\0xterm/9600\0q"s, 1, State::Complete,
       {"s", "[OWL]Bob", "xterm/9600"}, "q", ""},
      {"keys in the same piece", "\0a\0b\0c\0keys"s, 64, State::Complete, {"a", "b", "c"}, "keys", ""},
      {"empty fields", "\0\0\0\0"s, 2, State::Complete, {"", "", ""}, "", ""},
      {"not yet whole", "\0secret\0[DOVE]bob\0ansi"s, 5, State::NeedMore, {}, "", ""},
      {"no leading NUL", "secret\0[DOVE]bob\0ansi\0"s, 64, State::Refused, {}, "",
       "the connection does not begin with the rlogin handshake's NUL"},
      {"an overlong client name", "\0"s + longField, 7, State::Refused, {}, "",
       "the rlogin handshake's client user name is longer than 128 bytes"},
      {"an overlong terminal", "\0a\0b\0"s + longField + "\0"s, 64, State::Refused, {}, "",
       "the rlogin handshake's terminal type is longer than 128 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RloginHandshake handshake;
    std::string after;
    const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
    for (std::size_t at = 0; at < c.bytes.size(); at += c.piece) {
      // The last piece may be short: the 22 bytes of "not yet whole" go in as 5, 5, 5, 5 and 2.
      const std::size_t length = std::min(c.piece, c.bytes.size() - at);
      // Taken before the call, so that the piece which completes the handshake can be told from
      // the ones after it.
      const State before = handshake.Current();
      std::size_t used = 0;
      handshake.Feed(data + at, length, used);
      // In the completing piece the caller's input starts at `used`: of the 11 bytes of "keys in
      // the same piece" the handshake takes 7, and 4 are left.
      if (before == State::NeedMore && handshake.Current() == State::Complete) after.append(c.bytes, at + used, length - used);
      // A later piece belongs to the caller whole, whatever `used` says; byte by byte, the "q"
      // arrives this way.
      if (before == State::Complete) after.append(c.bytes, at, length);
    }
    EXPECT_EQ(handshake.Current(), c.state);
    EXPECT_EQ(handshake.Problem(), c.problem);
    if (c.state == State::Complete) {
      // The extra parentheses keep the macro from splitting its argument at the commas inside the
      // braces.
      EXPECT_EQ((std::vector<std::string>{handshake.ClientUser(), handshake.ServerUser(), handshake.Terminal()}),
                c.fields);
      EXPECT_EQ(after, c.after);
    }
  }
}

TEST(RloginHandshake, TheTerminalFieldTellsTheCharacterSetWhereItCan) {
  struct Terminal {
    const char* field;
    bool known, utf8;
  };
  for (const Terminal& t : {Terminal{"ansi-bbs/38400", true, false}, Terminal{"ANSI/9600", true, false},
                            Terminal{"syncterm/115200", true, false}, Terminal{"xterm-256color/38400", true, true},
                            Terminal{"linux", true, true}, Terminal{"screen.xterm/0", true, true},
                            Terminal{"vt100/9600", false, false}, Terminal{"", false, false}}) {
    // Starts as the opposite of what is expected, so a call that leaves it unset fails the row.
    bool known = !t.known;
    EXPECT_EQ(TerminalTypeIsUtf8(t.field, known), t.utf8) << t.field;
    EXPECT_EQ(known, t.known) << t.field;
  }
}

}  // namespace
}  // namespace platform
