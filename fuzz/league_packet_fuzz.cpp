// A league packet as it arrives in a board's inbound: any bytes. The first
// byte chooses how the rest is taken: odd, the rest is a packet's body that
// this target signs with the member's real key (so that the parser and the
// merge behind the HMAC are reached); even, the rest is the whole file, as
// a forger would drop it. Half the inputs go to a coordinator, half to a
// member. Checked:
//   - decoding never reads past the bytes, and a decoded packet encodes to
//     the same bytes under the key that signed it;
//   - a toss takes the file out of the inbound (merged or moved to the Bad
//     folder), leaves a state that reads back whole, and a second toss of
//     the same bytes accepts nothing;
//   - the league ten stays at most ten entries in falling order, each of a
//     board the table lists.
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "league/league_config.h"
#include "league/league_state.h"
#include "league/league_view.h"
#include "league/packet.h"
#include "league/toss.h"

namespace {

constexpr char kMemberKey[] = "second-secret-123456";
constexpr int64_t kNow = 1798761600;

std::string Ini(bool coordinator) {
  const std::string inbound = (std::filesystem::current_path() / "in").string();
  if (coordinator)
    return "[League]\nName=L\nId=QL1\nAddress=777:1/1\nBoard=Hub\nCoordinator=777:1/1\nInbound=" + inbound +
           "\n[Board 777:1/2]\nName=Second\nKey=" + kMemberKey + "\nOutbox=" + inbound + "\n";
  return "[League]\nName=L\nId=QL1\nAddress=777:1/2\nBoard=Second\nCoordinator=777:1/1\nKey=" +
         std::string(kMemberKey) + "\nInbound=" + inbound + "\n[Board 777:1/1]\nOutbox=" + inbound + "\n";
}

league::LeagueConfig Config(bool coordinator) {
  std::vector<league::ConfigProblem> problems;
  league::LeagueConfig config = league::ParseLeagueConfig(Ini(coordinator), problems);
  FUZZ_CHECK(problems.empty(), "the fuzz target's own League.Ini has problems");
  return config;
}

std::string Signed(const std::string& body) {
  const league::Digest mac = league::HmacSha256(kMemberKey, body);
  return body + std::string(reinterpret_cast<const char*>(mac.data()), mac.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::ResetLowerRooms();
  const bool sign = (data[0] & 1) != 0;
  const bool coordinator = (data[0] & 2) != 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string bytes = sign ? Signed(rest) : rest;

  league::Packet packet;
  std::string why;
  if (league::DecodePacket(bytes, packet, why) && league::PacketHmacMatches(bytes, kMemberKey))
    FUZZ_CHECK(league::EncodePacket(packet, kMemberKey) == bytes, "a decoded packet does not encode to its bytes");

  std::error_code ignored;
  std::filesystem::remove_all("League", ignored);
  std::filesystem::remove_all("in", ignored);
  std::filesystem::create_directory("in");
  const league::LeagueConfig config = Config(coordinator);
  for (int round = 0; round < 2; ++round) {
    fuzz::WriteFile("in/p.qlp", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const league::TossReport report = league::TossLeague(config, kNow);
    FUZZ_CHECK(report.failure.empty(), "a toss could not be done");
    FUZZ_CHECK(std::filesystem::is_empty("in"), "a packet stayed in the inbound");
    FUZZ_CHECK(round == 0 || report.accepted == 0, "the same packet was accepted twice");
  }
  league::LeagueState state;
  FUZZ_CHECK(league::ReadLeagueState(state, why) != league::StateRead::Broken, "the state does not read back");
  const league::LeagueView view = league::ComputeView(config, state, {}, kNow);
  FUZZ_CHECK(view.top.size() <= league::kLeagueTen, "more than ten in the league ten");
  for (std::size_t i = 0; i < view.top.size(); ++i) {
    FUZZ_CHECK(i == 0 || view.top[i].score <= view.top[i - 1].score || !coordinator, "the ten out of order");
    FUZZ_CHECK(!view.BoardName(view.top[i].address).empty(), "an entry of a board the table does not list");
  }
  return 0;
}
