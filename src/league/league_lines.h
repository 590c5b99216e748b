// One line of the league ten as the screen and the bulletins show it: the
// place in 2 columns, a space, the score in 11, a space, the caller's name
// in 28, a space, the board's name in 32 (each cut to fit), CR LF. An empty
// place shows its number alone.
#pragma once

#include <string>

#include "league/league_view.h"

namespace league {

constexpr std::size_t kLineNameWidth = 28;
constexpr std::size_t kLineBoardWidth = 32;

std::string LeagueLineText(int place, const LeagueView& view);

}  // namespace league
