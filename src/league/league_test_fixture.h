// The league's tests: a fresh door directory as the current directory, the
// fake platform for the log's clock, and a coordinator with two members
// whose mail directories stand inside it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "league/league_config.h"
#include "platform/fake_platform.h"
#include "shell/top_ten.h"
#include "util/test_directory.h"

namespace league {

// The same instant that SetUp gives the fake clock, so a time written as kMonday - 60 lies one
// minute before the test's now.
constexpr int64_t kMonday = 1798761600;  // 2027-01-01T00:00:00Z

class LeagueFiles : public InTemporaryDirectory {
 protected:
  void SetUp() override {
    InTemporaryDirectory::SetUp();
    sys.SetClock(2027, 1, 1, 0, 0, 0);
    // These names are relative, so the base SetUp must already have made the fresh directory the
    // current one.
    for (const char* directory : {"in", "box", "outbound"}) std::filesystem::create_directory(directory);
  }

  // Resolved against the current directory at the time of the call, so the ini texts below have to
  // be built after SetUp.
  static std::string Absolute(const std::string& leaf) { return (std::filesystem::current_path() / leaf).string(); }

  // The second member is written in lower case and has a flow where the first has an Outbox, so
  // one text takes the parser through both spellings and both kinds of link.
  static std::string CoordinatorIni() {
    return "[League]\nName=Test League\nId=QL1\nAddress=777:1/1\nBoard=Hub\nCoordinator=777:1/1\nInbound=" +
           Absolute("in") + "\nExpireDays=14\n[Board 777:1/2]\nName=Second\nKey=second-secret-123456\nOutbox=" +
           Absolute("box") + "\n[board 777:1/3]\nname=Third\nkey=third-secret-1234567\nflow=" + Absolute("outbound") +
           "\n";
  }

  // `link` is the whole key with its equals sign: "Outbox=" points at box, and any other key
  // points at outbound. The Key equals the one CoordinatorIni gives 777:1/2, so packets between
  // the two can be verified.
  static std::string MemberIni(const std::string& link = "Outbox=") {
    return "[League]\nName=Test League\nId=QL1\nAddress=777:1/2\nBoard=Second\nCoordinator=777:1/1\n"
           "Key=second-secret-123456\nInbound=" + Absolute("in") + "\n[Board 777:1/1]\n" + link +
           Absolute(link == "Outbox=" ? "box" : "outbound") + "\n";
  }

  static LeagueConfig Config(const std::string& text) {
    std::vector<ConfigProblem> problems;
    LeagueConfig config = ParseLeagueConfig(text, problems);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(problems.empty()) << problems.front().what;
    return config;
  }

  // Entries fill the table from its first slot and the remaining slots keep empty names, which
  // OwnSnapshot skips. Pass no more entries than the table has slots.
  static void WriteTopTen(const std::vector<TopTenEntry>& entries) {
    TopTenTable table{};
    for (std::size_t i = 0; i < entries.size(); ++i) table[i] = entries[i];
    const auto bytes = EncodeTopTen(table);
    WriteBytes(kTopTenName, std::string(bytes.begin(), bytes.end()));
  }

  static std::vector<std::string> Files(const std::string& directory) {
    std::vector<std::string> leaves;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) leaves.push_back(entry.path().filename());
    // Directory iteration has no fixed order; sorting lets tests compare whole lists.
    std::sort(leaves.begin(), leaves.end());
    return leaves;
  }

  platform::FakePlatform sys;
};

}  // namespace league
