/*
 * Builds one row of the league ten from a computed view, padded so that a filled row and an empty
 * one are equally wide: 3 + 73 = 76 columns.
 */
#include "league/league_lines.h"

#include "util/text.h"

namespace league {

std::string LeagueLineText(int place, const LeagueView& view) {
  const std::string number = RightAligned(place, 2) + " ";
  // Places below 1 are caught first, so the cast never sees a negative number.
  if (place < 1 || static_cast<std::size_t>(place) > view.top.size())
    return number + std::string(11 + 1 + kLineNameWidth + 1 + kLineBoardWidth, ' ') + "\r\n";
  const TenEntry& entry = view.top[static_cast<std::size_t>(place - 1)];
  return number + RightAligned(entry.score, 11) + " " + PaddedRight(CutText(entry.name, kLineNameWidth), kLineNameWidth) +
         " " + PaddedRight(CutText(view.BoardName(entry.address), kLineBoardWidth), kLineBoardWidth) + "\r\n";
}

}  // namespace league
