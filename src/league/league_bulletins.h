// The league bulletins "QW_League.Ans" and "QW_League.Txt", rebuilt by
// `toss`: a copy of the operator's template ("QW20.Ans", "QW20.Txt"), the
// league's name, then the ten lines of the league ten (see league_lines.h).
// The ANSI one colours each line's background, red and green in turn from
// place 1, as the score bulletins do. Each is put in place whole; a
// missing template leaves its bulletin alone.
#pragma once

#include "league/league_config.h"
#include "league/league_view.h"

namespace league {

// True when both bulletins were put in place; `failed`, when given, is set
// when one could not be (logged), not for a template that is missing.
bool BuildLeagueBulletins(const LeagueConfig& config, const LeagueView& view, bool* failed = nullptr);

}  // namespace league
