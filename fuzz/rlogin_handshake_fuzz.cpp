// The rlogin handshake on any bytes, in any pieces: the first byte says how
// big each piece is (1 to 256 bytes). Whatever comes, a field never grows
// past its bound, a complete handshake used no more than it was given, and
// refused and complete are final. The fields then go where a board's
// caller's do: the "[TAG]alias" split, the terminal's character set, and
// the addresses of Boards.Ini.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/rlogin_handshake.h"
#include "shell/boards_ini.h"
#include "shell/record_names.h"
#include "shell/user_base.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
  ++data;
  --size;
  platform::RloginHandshake handshake;
  std::size_t at = 0;
  while (at < size && handshake.Current() == platform::RloginHandshake::State::NeedMore) {
    const std::size_t length = std::min(piece, size - at);
    std::size_t used = 0;
    const auto state = handshake.Feed(data + at, length, used);
    FUZZ_CHECK(used <= length, "the handshake used more than it was given");
    FUZZ_CHECK(state == handshake.Current(), "Feed said another state than Current");
    FUZZ_CHECK(state != platform::RloginHandshake::State::NeedMore || used == length,
               "an incomplete handshake left bytes unread");
    at += length;
  }
  for (const std::string* field : {&handshake.ClientUser(), &handshake.ServerUser(), &handshake.Terminal()}) {
    FUZZ_CHECK(field->size() <= platform::kRloginFieldMax, "a field past its bound");
    FUZZ_CHECK(field->find('\0') == std::string::npos, "a NUL inside a field");
  }
  if (handshake.Current() == platform::RloginHandshake::State::Refused)
    FUZZ_CHECK(!handshake.Problem().empty(), "a refusal without its reason");
  std::size_t used = 0;
  const uint8_t more = 0;
  const auto before = handshake.Current();
  if (before != platform::RloginHandshake::State::NeedMore)
    FUZZ_CHECK(handshake.Feed(&more, 1, used) == before && used == 0, "a final state changed");

  std::string tag, alias;
  if (SplitBoardCallerName(handshake.ServerUser(), tag, alias)) {
    FUZZ_CHECK(!tag.empty() && tag.find(']') == std::string::npos, "a tag with its bracket");
    FUZZ_CHECK(BoardCallerName(tag, alias).size() <= kUserNameMax, "a board caller's name past 64");
  }
  bool known = false;
  (void)platform::TerminalTypeIsUtf8(handshake.Terminal(), known);
  if (const auto range = ParseAddressRange(handshake.ClientUser())) {
    FUZZ_CHECK(range->prefix >= 0 && range->prefix <= (range->ipv6 ? 128 : 32), "a prefix past the address");
    (void)AddressInRange(handshake.Terminal(), *range);
  }
  return 0;
}
