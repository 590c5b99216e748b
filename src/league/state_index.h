// Lookups by address into a league's state and configuration for a toss,
// which looks up a sender, a board, an acknowledgement and a link for every
// packet: one hash lookup each, where the state's own lookups walk its lists
// (a toss of N packets would cost N × N).
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "league/ftn_address.h"
#include "league/league_config.h"
#include "league/league_state.h"

namespace league {

class StateIndex {
 public:
  StateIndex(const LeagueConfig& config, LeagueState& state);
  const LeagueLink* Link(const FtnAddress& address) const;
  const SenderMark* FindSender(const std::string& address) const;
  SenderMark& Sender(const std::string& address);  // added when missing
  BoardRecord& Board(const std::string& address);  // added when missing
  Acknowledgement& Ack(const std::string& address);  // added when missing
  // After the state's boards were replaced whole (a member's table).
  void BoardsReplaced();

 private:
  LeagueState& state_;
  std::unordered_map<std::string, const LeagueLink*> links_;
  std::unordered_map<std::string, std::size_t> senders_;
  std::unordered_map<std::string, std::size_t> boards_;
  std::unordered_map<std::string, std::size_t> acks_;
};

}  // namespace league
