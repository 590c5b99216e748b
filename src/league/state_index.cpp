/*
 * Maps each address to a position in the state's lists, so entries are found by hash while the
 * state still owns them. Positions stay right as a list grows at its end; a list replaced or
 * reordered needs its map rebuilt.
 */
#include "league/state_index.h"

namespace league {

// Keeps pointers into the config's links and a reference to the state, so both must outlive the
// index.
StateIndex::StateIndex(const LeagueConfig& config, LeagueState& state) : state_(state) {
  // The first of two entries of one address wins, as in the lists' own lookups.
  for (const LeagueLink& link : config.links) links_.emplace(AddressText(link.address), &link);
  for (std::size_t i = 0; i < state.senders.size(); ++i) senders_.emplace(state.senders[i].address, i);
  for (std::size_t i = 0; i < state.acks.size(); ++i) acks_.emplace(state.acks[i].address, i);
  BoardsReplaced();
}

void StateIndex::BoardsReplaced() {
  // Emplace keeps an address's old position, so stale ones must go first.
  boards_.clear();
  for (std::size_t i = 0; i < state_.boards.size(); ++i) boards_.emplace(state_.boards[i].address, i);
}

const LeagueLink* StateIndex::Link(const FtnAddress& address) const {
  const auto found = links_.find(AddressText(address));
  return found != links_.end() ? found->second : nullptr;
}

// Adds nothing, so judging a packet leaves no mark for its sender.
const SenderMark* StateIndex::FindSender(const std::string& address) const {
  const auto found = senders_.find(address);
  return found != senders_.end() ? &state_.senders[found->second] : nullptr;
}

SenderMark& StateIndex::Sender(const std::string& address) {
  // With three senders, a new address gets position 3, where the push then puts it.
  const auto [at, added] = senders_.emplace(address, state_.senders.size());
  if (added) state_.senders.push_back(SenderMark{address, 0, {}});
  return state_.senders[at->second];
}

BoardRecord& StateIndex::Board(const std::string& address) {
  const auto [at, added] = boards_.emplace(address, state_.boards.size());
  if (added) state_.boards.push_back(BoardRecord{address, "", 0, 0, {}});
  return state_.boards[at->second];
}

Acknowledgement& StateIndex::Ack(const std::string& address) {
  const auto [at, added] = acks_.emplace(address, state_.acks.size());
  if (added) state_.acks.push_back(BoardAck{address, {}});
  return state_.acks[at->second].ack;
}

}  // namespace league
