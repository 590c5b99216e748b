// The score bulletins "QW_Scores.Ans" and "QW_Scores.Txt": a copy of the
// operator's template ("QW18.Ans", "QW18.Txt") followed by the ten lines
// of the top-ten table. The ANSI one colours each line's background, red
// and green in turn from place 1.
//
// Each bulletin is built in memory, written to a temporary file of this
// process ("QW_Scores.Ans.<pid>.tmp") beside the bulletin (beside the file
// it names, when it is a symbolic link) and renamed into place only when
// complete, so a board never shows half a bulletin. A bulletin that cannot
// be written is logged with the file and the system's reason; the run goes
// on as if it had been.
#pragma once

// Says so on the screen, then rebuilds both bulletins.
void GenerateBulletins();
// Rebuilds both bulletins from the table, showing nothing: true when both
// were put in place. A missing template ends the rebuilding there.
bool BuildBulletins();
