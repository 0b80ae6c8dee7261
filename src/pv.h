// Whole lines for the GUIs: the search's principal variation continued with the moves the transposition tables hold.
#pragma once

#include "globals.h"
#include "report.h"

// line as played from pos (cut before a move that is not legal there), then
// continued with the moves the tables hold (an exact entry's before a
// bound's, each legal where it is played) until it is depth moves long, or,
// for a mate score, until the mate, whose last move is looked for among the
// legal moves when the tables do not hold it. It ends sooner where the
// tables hold no legal move or the position reached is a draw by the
// search's rules (a position of the line or of the game before it again,
// fifty moves, too little material). For the display alone: it reads the
// tables and changes nothing the search reads.
Line WholeLine(const Position* pos, const Line* line, int depth, int score);

// Whether the front end of the running searches shows whole lines (GUIs do;
// the console shows the search's own).
inline bool ShowsWholeLines() { return Reporter().whole_lines != 0; }

// This thread's pv_line as a GUI is shown it: made whole each time the root
// search changes pv_line (UpdateShownLine), while the tables still hold the
// entries that cut the line short, which later stores may replace. Empty as
// a search starts; kept only while ShowsWholeLines.
extern thread_local constinit Line shown_line;
// The root search of pos at depth changed pv_line, its score that of the
// first move: shown_line becomes it made whole. Where the tables have lost
// the rest of the line shown before, which goes on from this one, that
// line's rest is kept.
void UpdateShownLine(const Position* pos, int depth, int score);
// The line a GUI is shown for line, the best line of a search of pos at
// depth with score: shown_line when it goes on from line, else line, made
// whole with the tables as they are now.
Line GuiLine(const Position* pos, const Line* line, int depth, int score);
// The line a GUI is shown for a thinking line of a search of pos: a bound's
// move that beat or fell below the window alone, any other line whole.
Line ShownLine(int kind, int depth, int score, const Position* pos);
