/*
 * Works out the boards and the league ten that a board shows, and narrows them to what a
 * coordinator's tables carry. ComputeView splits by role: a coordinator ranks its own callers
 * together with the stored entries of every configured member that is not stale, while a member
 * repeats the last table it received. ShareOf then works on the coordinator's view and relies on
 * its own board standing first, which CoordinatorView sees to. The current time comes in as an
 * argument, so one `now` serves a whole view.
 */
#include "league/league_view.h"

#include <algorithm>
#include <ctime>
#include <unordered_map>

#include "shell/record_names.h"
#include "shell/top_ten.h"

namespace league {

namespace {

// Carries the place on the home board beside the entry, because TenEntry has no field for it and
// BestTen needs it to settle ties.
struct Candidate {
  TenEntry entry;
  std::size_t place = 0;
};

// Last seen is `now` and the stale flag is false, so the coordinator's own board can't expire from
// its own table.
BoardView OwnBoard(const LeagueConfig& config, const std::vector<LeagueEntry>& own, int64_t now) {
  return BoardView{AddressText(config.address), config.board, now, false, static_cast<int>(own.size())};
}

LeagueView CoordinatorView(const LeagueConfig& config, const LeagueState& state, const std::vector<LeagueEntry>& own,
                           int64_t now) {
  LeagueView view;
  view.asOf = now;
  // What BestTen will rank. A stale board is still listed in view.boards but is left out of here,
  // and so out of the ten.
  std::vector<std::pair<std::string, std::vector<LeagueEntry>>> counted;
  view.boards.push_back(OwnBoard(config, own, now));
  counted.emplace_back(view.boards.back().address, own);
  // The pointers lead into state.boards, which stays unchanged while this runs. If an address
  // occurred twice, emplace would keep the first record.
  std::unordered_map<std::string, const BoardRecord*> records;  // one lookup per member
  for (const BoardRecord& record : state.boards) records.emplace(record.address, &record);
  // The members are the ones League.Ini names: a board taken out of the
  // file is out of the league, whatever it sent before.
  for (const LeagueLink& link : config.links) {
    // Starts as never heard from and stale, which is what a configured member without a record
    // shows. The name is the one from the configuration, not the one in the record.
    BoardView board{AddressText(link.address), link.name, 0, true, 0};
    if (const auto found = records.find(board.address); found != records.end()) {
      const BoardRecord* record = found->second;
      board.lastSeen = record->lastSeen;
      // Counted from the stored entries; MemberView has to take the record's own callers number
      // instead, since a table brings only the count.
      board.callers = static_cast<int>(record->entries.size());
      board.stale = IsStale(record->lastSeen, now, config.expireDays);
      if (!board.stale) counted.emplace_back(board.address, record->entries);
    }
    view.boards.push_back(board);
  }
  view.top = BestTen(counted);
  return view;
}

// The coordinator's table as it came, stale flags and all: a member's own
// clock and ExpireDays would disagree with the ten the coordinator made.
LeagueView MemberView(const LeagueState& state) {
  LeagueView view;
  view.asOf = state.tableTime;
  // Before the first table there is nothing to list, whatever else the state holds.
  if (!state.haveTable) return view;
  for (const BoardRecord& record : state.boards)
    view.boards.push_back(BoardView{record.address, record.name, record.lastSeen, record.stale, record.callers});
  for (const TenEntry& entry : state.ten) {
    // An entry is shown only if its board is listed and not stale, so each shown entry has a board
    // for BoardName to find.
    const auto board = std::find_if(view.boards.begin(), view.boards.end(),
                                    [&](const BoardView& b) { return b.address == entry.address; });
    if (board != view.boards.end() && !board->stale) view.top.push_back(entry);
  }
  return view;
}

}  // namespace

std::string LeagueView::BoardName(const std::string& address) const {
  for (const BoardView& board : boards)
    if (board.address == address) return board.name;
  return "";
}

std::vector<LeagueEntry> OwnSnapshot() {
  TopTenTable table;
  std::vector<LeagueEntry> entries;
  // Any result but Read gives an empty snapshot rather than an error.
  if (ReadTopTen(table) != TopTenRead::Read) return entries;
  // A board's caller goes as the board's own ten shows it ("BOB (Dove's
  // Nest)"), never as its record key.
  for (const TopTenEntry& entry : table) {
    if (entry.Name.empty()) continue;
    const std::string shown = ShownCallerName(entry.Name);
    // A receiver refuses a whole packet for one bad name, so a name that is not plain is dropped
    // here and one that is too long is cut to the length ReadName accepts. The other callers still
    // get through.
    if (PlainText(shown)) entries.push_back(LeagueEntry{shown.substr(0, kMaxNameLength), entry.Score});
  }
  return entries;
}

// With 14 days the limit is 1209600 seconds: a board heard from exactly that long ago still
// counts, and one second more makes it stale. The cast keeps the product in 64 bits. A lastSeen
// later than `now` gives a negative age, which is not stale.
bool IsStale(int64_t lastSeen, int64_t now, int expireDays) {
  return lastSeen == 0 || now - lastSeen > static_cast<int64_t>(expireDays) * kSecondsPerDay;
}

std::vector<TenEntry> BestTen(const std::vector<std::pair<std::string, std::vector<LeagueEntry>>>& boards) {
  std::vector<Candidate> candidates;
  for (const auto& [address, entries] : boards)
    for (std::size_t place = 0; place < entries.size(); ++place)
      candidates.push_back(Candidate{TenEntry{address, entries[place].name, entries[place].score}, place});
  // Partial sorting is not stable, so ties must be settled here for the result to be repeatable.
  // Addresses compare as text: at equal scores 777:1/10 comes before 777:1/2, because '1' sorts
  // before '2'.
  const auto better = [](const Candidate& a, const Candidate& b) {
    if (a.entry.score != b.entry.score) return a.entry.score > b.entry.score;
    if (a.entry.address != b.entry.address) return a.entry.address < b.entry.address;
    return a.place < b.place;
  };
  // With fewer than ten candidates the middle iterator below would otherwise run past the end.
  const std::size_t kept = std::min(candidates.size(), kLeagueTen);
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept), candidates.end(), better);
  std::vector<TenEntry> ten;
  for (std::size_t i = 0; i < kept; ++i) ten.push_back(candidates[i].entry);
  return ten;
}

LeagueView ComputeView(const LeagueConfig& config, const LeagueState& state, const std::vector<LeagueEntry>& own,
                       int64_t now) {
  return config.IsCoordinator() ? CoordinatorView(config, state, own, now) : MemberView(state);
}

BoardSummary SummaryOf(const BoardView& board) {
  return BoardSummary{board.address, board.name, board.lastSeen, static_cast<uint8_t>(board.callers), board.stale};
}

bool SharedTable::Names(const std::string& address) const {
  return std::any_of(boards.begin(), boards.end(), [&](const BoardSummary& board) { return board.address == address; });
}

// Keeps the order of the view. With Hub, Second and Third in the league and only Third's callers
// in the ten, Hub and Third are shared and Second is not.
SharedTable ShareOf(const LeagueView& view) {
  SharedTable shared;
  shared.ten = view.top;
  for (std::size_t i = 0; i < view.boards.size(); ++i) {
    const BoardView& board = view.boards[i];
    const bool inTen = std::any_of(view.top.begin(), view.top.end(),
                                   [&](const TenEntry& entry) { return entry.address == board.address; });
    // The first board is the coordinator's own.
    if (i == 0 || inTen) shared.boards.push_back(SummaryOf(board));
  }
  return shared;
}

std::string IsoTime(int64_t seconds) {
  if (seconds == 0) return "";
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // The conversion is in UTC, as the trailing Z promises, and fails when the year does not fit its
  // field; the result is then empty, as for 0.
  if (gmtime_r(&time, &parts) == nullptr) return "";
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return buffer;
}

}  // namespace league
