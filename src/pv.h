// Whole lines for the GUIs: the search's principal variation continued with the moves the transposition tables hold.
#pragma once

#include "globals.h"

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

// After xboard and under UCI a GUI is shown whole lines; the console, the
// search's own.
inline bool ShowsWholeLines() { return Relaxed(xboard) || Relaxed(uci_mode); }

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
