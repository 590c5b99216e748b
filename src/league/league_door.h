// What the door does with the league during a call. A board without
// League.Ini sees none of it.
#pragma once

#include <cstdint>

namespace league {

// After the board's own top ten: the league ten drawn on "QW19.Ans" (the
// league's name on row 8, the ten on rows 10 to 19, the time the table was
// made on row 20), then a key. False, with nothing drawn, when the board is
// in no league or its League.Ini is broken (logged once).
bool ShowLeagueTopTen();
bool ShowLeagueTopTenAt(int64_t now);

// At the end of a call: when the board's top ten is not the one last sent,
// the snapshot (or, on the coordinator, the table) goes to the mailer. It
// never waits for the mailer and never fails the call: a busy lock or
// outbound costs this send alone (logged), and the next send carries the
// same snapshot.
void SendLeagueAfterCall();

}  // namespace league
