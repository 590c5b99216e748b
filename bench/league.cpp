// The league's cost at scale, on real files in a scratch directory:
//   toss  N member snapshots tossed and merged on a coordinator of N members;
//   send  the league table sent by that coordinator to its N members
//         (one packet each, into the members' fileboxes).
// For each N, the whole time, the time per packet (wall clock, the best of
// three runs) and the bytes each wrote (write(2) and its kin, as the
// kernel counts them in /proc/self/io: the packets, the state, the log and
// the bulletins), so that a packet that grows with the league shows even
// where the disk's flushes hide its time.
// Usage: bench_league [--dir DIR] [N...] (default 100 300 1000 4000; the
// scratch directory in DIR, by default the temporary directory).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "league/league_config.h"
#include "league/packet.h"
#include "league/send.h"
#include "league/toss.h"
#include "platform/fake_platform.h"
#include "shell/top_ten.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int64_t kNow = 1798761600;

std::string Address(int n) { return "777:" + std::to_string(1 + n / 30000) + "/" + std::to_string(n % 30000 + 2); }
std::string Key(int n) { return "member-secret-" + std::to_string(n) + "-0123456789"; }

league::LeagueConfig Coordinator(int members, const fs::path& root) {
  std::string ini = "[League]\nName=Bench League\nId=QL1\nAddress=777:1/1\nBoard=Hub\nCoordinator=777:1/1\nInbound=" +
                    (root / "in").string() + "\n";
  for (int n = 0; n < members; ++n)
    ini += "[Board " + Address(n) + "]\nName=Board number " + std::to_string(n) + "\nKey=" + Key(n) +
           "\nOutbox=" + (root / "boxes").string() + "\n";
  std::vector<league::ConfigProblem> problems;
  league::LeagueConfig config = league::ParseLeagueConfig(ini, problems);
  if (!problems.empty()) {
    std::fprintf(stderr, "bench_league: %s\n", problems.front().what.c_str());
    std::exit(1);
  }
  return config;
}

// Each member's snapshot as it arrives: ten callers.
void DropSnapshots(int members, const fs::path& inbound) {
  for (int n = 0; n < members; ++n) {
    league::Packet packet;
    packet.league = "QL1";
    packet.from = Address(n);
    packet.sequence = 1;
    packet.time = kNow;
    packet.board = "Board number " + std::to_string(n);
    for (int place = 0; place < 10; ++place)
      packet.entries.push_back({"CALLER " + std::to_string(place) + " OF " + std::to_string(n), 100000 - n * 10 - place});
    const std::string bytes = league::EncodePacket(packet, Key(n));
    std::FILE* file = std::fopen((inbound / ("p" + std::to_string(n) + ".qlp")).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The bytes this process has handed to write(2) and its kin so far.
uint64_t BytesWritten() {
  std::FILE* io = std::fopen("/proc/self/io", "r");
  if (io == nullptr) return 0;
  char line[128];
  unsigned long long bytes = 0;
  while (std::fgets(line, sizeof line, io) != nullptr)
    if (std::sscanf(line, "wchar: %llu", &bytes) == 1) break;
  std::fclose(io);
  return bytes;
}

struct Run {
  double seconds = 1e9;
  uint64_t bytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  fs::path scratch = fs::temp_directory_path();
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--dir" && i + 1 < argc)
      scratch = argv[++i];
    else
      sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {100, 300, 1000, 4000};
  platform::FakePlatform sys;
  sys.SetClock(2027, 1, 1, 0, 0, 0);
  const fs::path home = fs::current_path();
  std::printf("%-6s %8s %14s %12s %10s %14s %12s\n", "boards", "toss ms", "toss us/packet", "toss bytes", "send ms",
              "send us/packet", "send bytes");
  for (const int members : sizes) {
    Run toss;
    Run send;
    for (int run = 0; run < 3; ++run) {
      const fs::path root = fs::absolute(scratch) / ("quabbler-bench-league-" + std::to_string(::getpid()));
      fs::remove_all(root);
      fs::create_directories(root / "in");
      fs::create_directories(root / "boxes");
      fs::current_path(root);
      const league::LeagueConfig config = Coordinator(members, root);
      TopTenTable table{};
      table[0] = {"HOST", 5};
      const auto bytes = EncodeTopTen(table);
      std::FILE* file = std::fopen(kTopTenName, "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
      DropSnapshots(members, root / "in");

      uint64_t before = BytesWritten();
      auto started = Clock::now();
      const league::TossReport tossed = league::TossLeague(config, kNow);
      const double tossSeconds = Seconds(started);
      const uint64_t tossBytes = BytesWritten() - before;
      before = BytesWritten();
      started = Clock::now();
      const league::SendReport sent = league::SendLeague(config, kNow, league::SendOptions{});
      const double sendSeconds = Seconds(started);
      const uint64_t sendBytes = BytesWritten() - before;
      if (tossed.accepted != members || sent.packets != members) {
        std::fprintf(stderr, "bench_league: %d tossed, %d sent of %d\n", tossed.accepted, sent.packets, members);
        return 1;
      }
      if (tossSeconds < toss.seconds) toss = {tossSeconds, tossBytes};
      if (sendSeconds < send.seconds) send = {sendSeconds, sendBytes};
      fs::current_path(home);
      fs::remove_all(root);
    }
    std::printf("%-6d %8.1f %14.1f %12llu %10.1f %14.1f %12llu\n", members, toss.seconds * 1e3,
                toss.seconds * 1e6 / members, static_cast<unsigned long long>(toss.bytes), send.seconds * 1e3,
                send.seconds * 1e6 / members, static_cast<unsigned long long>(send.bytes));
    std::fflush(stdout);
  }
  return 0;
}
