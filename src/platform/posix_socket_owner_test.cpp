#include "platform/posix_socket_owner.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Two ends of one loopback connection as /proc/net/tcp lists them: the
// board's forwarding (uid 1001, from port 0xC350) and the door's accepted
// socket (uid 0), with a listener and another account's connection beside.
const char* const kTable =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:0201 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 100 1\n"
    "   1: 0100007F:C350 0100007F:0201 01 00000000:00000000 00:00000000 00000000  1001        0 101 1\n"
    "   2: 0100007F:0201 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 102 1\n"
    "   3: 0100007F:C351 0100007F:0201 01 00000000:00000000 00:00000000 00000000  1002        0 103 1\n"
    "   4: garbage\n";

TEST(SocketOwner, TheOtherEndOfAConnectionIsFoundByBothEndsAlone) {
  struct Case {
    TcpEnd local, remote;
    std::optional<uint32_t> owner;
  };
  const Case cases[] = {
      {{"0100007F", "C350"}, {"0100007F", "0201"}, 1001u},
      {{"0100007f", "c351"}, {"0100007F", "0201"}, 1002u},  // the kernel's hex in either case
      {{"0100007F", "0201"}, {"0100007F", "C350"}, 0u},
      {{"0100007F", "C352"}, {"0100007F", "0201"}, std::nullopt},  // no such connection
      {{"0100007F", "C350"}, {"0200007F", "0201"}, std::nullopt},  // one end alone is not enough
  };
  for (const Case& c : cases)
    EXPECT_EQ(SocketOwnerIn(kTable, c.local, c.remote), c.owner) << c.local.port << " " << c.remote.address;
  EXPECT_EQ(SocketOwnerIn("", {"0100007F", "C350"}, {"0100007F", "0201"}), std::nullopt);
}

}  // namespace
}  // namespace platform
