// Erasing characters at the caller's pace. It sits above the output and the
// call watch because it uses both: an erase of a long name takes seconds, and
// the call is watched meanwhile.
#pragma once

// Erases `count` characters to the left of the cursor on both screens, one at
// a time, 50 ms apart; a count of 0 or less does nothing. Ends the call
// (through DoorCheckCarrier) as soon as the carrier is found gone after a
// step, instead of erasing on for a caller who has left.
void DoorBackspace(int count);
