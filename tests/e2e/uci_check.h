// The view a UCI GUI keeps of a session from the lines it sent, and the check of everything the engine printed against it.
#pragma once

#include <string>
#include <vector>

#include "globals.h"
#include "utils.h"

// A line's words, as SplitWords gives them.
using UciWords = std::vector<std::string>;
// A square as UCI writes it (a8 is square 0).
std::string UciSquare(int sq);
// The move as UCI writes it (e2e4, e7e8q, e1g1), made from its squares and
// promotion alone.
std::string UciMoveText(int move);
// The legal move of pos that text writes in UCI's form, else 0.
int LegalUciMove(Position pos, const std::string& text);
// The legal moves of pos.
std::vector<int> LegalMoves(Position pos);
// "position startpos|fen FEN [moves M...]" read as the GUI means it: the FEN
// as the engine's reader takes it, each move legal in turn in UCI's form.
// False (and *pos unchanged) when the command is to be refused.
bool ReadUciPosition(const UciWords& w, Position* pos);

struct UciCheck {
  std::string fault;          // the first thing wrong, "" when there is none
  int checked_bestmoves = 0;  // bestmoves checked against the position their go searched
};

// sent: every line sent to the engine, uci first (quit too, when it was
// sent); output: all its standard output. From the lines sent the check knows
// the position each go searched, which position commands the engine must
// refuse (each answered by an info string; until the next position taken,
// each go is answered at once by why nothing is searched and bestmove 0000),
// and from the readyok replies how far the engine had read when it printed
// each line: no bestmove before its go, nor for go infinite or go ponder
// before what lets it end (stop, a ponderhit, the next go or ucinewgame); a
// go or ucinewgame prints the running search's bestmove before it is done.
UciCheck CheckUciSession(const std::vector<std::string>& sent, const std::string& output);
